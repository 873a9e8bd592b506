#!/usr/bin/env python3
"""Checks the shipped alert rules with promtool: their syntax (`promtool check rules`), that
every alert carries what a store's IT reads (a severity, a summary and a description), and
their behaviour (`promtool test rules` on alerts.test.yml).

promtool compares every annotation of a firing alert, so the unit tests run on a copy of
the rules without the descriptions: the summaries carry the figures and are compared, the
descriptions are prose whose templates `promtool check rules` has already parsed.

usage: check_rules.py RULES_FILE UNIT_TESTS_FILE
"""
import sys
import tempfile
from pathlib import Path

import yaml

from monitoring_files import promtool

SEVERITIES = {"critical", "warning"}


def alerts_lacking_what_it_reads(groups):
    faults = []
    for group in groups:
        for rule in group["rules"]:
            if "alert" not in rule:
                continue
            severity = rule.get("labels", {}).get("severity")
            if severity not in SEVERITIES:
                faults.append(f"{rule['alert']}: severity {severity!r}, not one of {SEVERITIES}")
            for annotation in ("summary", "description"):
                if not rule.get("annotations", {}).get(annotation, "").strip():
                    faults.append(f"{rule['alert']}: no {annotation}")
    return faults


def without_descriptions(groups):
    for group in groups:
        for rule in group["rules"]:
            rule.get("annotations", {}).pop("description", None)
    return {"groups": groups}


def main():
    rules, unit_tests = Path(sys.argv[1]), Path(sys.argv[2])
    promtool("check", "rules", str(rules))

    groups = yaml.safe_load(rules.read_text())["groups"]
    faults = alerts_lacking_what_it_reads(groups)
    if faults:
        sys.exit("\n".join(faults))

    with tempfile.TemporaryDirectory() as folder:
        copy = Path(folder)
        (copy / "rules.yml").write_text(yaml.safe_dump(without_descriptions(groups)))
        tests = yaml.safe_load(unit_tests.read_text())
        tests["rule_files"] = ["rules.yml"]
        (copy / "tests.yml").write_text(yaml.safe_dump(tests))
        promtool("test", "rules", str(copy / "tests.yml"))
    print(f"{rules.name}: checked, every alert with a severity, a summary and a description, "
          f"{unit_tests.name} passed")


main()
