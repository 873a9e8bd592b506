#!/usr/bin/env python3
"""Every metric that the shipped dashboard and alert rules name is one the program
promises: a name of the HTTP contract's metrics (docs/web-api.md), a histogram's series,
Prometheus' own `up`, or a name the rules record themselves.

usage: check_metric_names.py WEB_API_MD DASHBOARD_FILE RULES_FILE
"""
import re
import sys
from pathlib import Path

from monitoring_files import dashboard_expressions, rule_expressions

PROMETHEUS_OWN = {"up"}
HISTOGRAM_SERIES = ("_bucket", "_sum", "_count")

KEYWORDS = {"and", "or", "unless", "bool", "offset", "by", "without", "on", "ignoring",
            "group_left", "group_right", "inf", "nan"}


def contract_metrics(web_api):
    """The names the contract gives in backquotes, labels left out, and its histograms."""
    names = set(re.findall(r"`(precivox_\w+)", web_api))
    histograms = set(re.findall(r"^\| `(precivox_\w+)` \| histogram \|", web_api, re.M))
    return names, histograms


def metric_names(expression):
    """The series names in a PromQL expression: what is left once strings, label matchers,
    ranges and label lists are gone, and function and aggregation names (followed by an
    opening parenthesis) and keywords are left out."""
    expression = re.sub(r'"(?:[^"\\]|\\.)*"', '""', expression)
    expression = re.sub(r"\{[^}]*\}|\[[^\]]*\]", " ", expression)
    expression = re.sub(r"\b(?:by|without|on|ignoring|group_left|group_right)\s*\([^)]*\)",
                        " ", expression)
    names = set()
    for match in re.finditer(r"(?<![\w.$])[A-Za-z_:][\w:]*", expression):
        following = expression[match.end():].lstrip()
        if match.group() not in KEYWORDS and not following.startswith("("):
            names.add(match.group())
    return names


def main():
    web_api, dashboard_file, rules_file = (Path(argument) for argument in sys.argv[1:4])
    contract, histograms = contract_metrics(web_api.read_text())
    known = contract | PROMETHEUS_OWN | {
        histogram + suffix for histogram in histograms for suffix in HISTOGRAM_SERIES}
    rules, recorded = rule_expressions(rules_file)
    expressions = {**dashboard_expressions(dashboard_file), **rules}

    faults, used = [], set()
    for where, expression in expressions.items():
        names = metric_names(expression)
        if not names:
            faults.append(f"{where}: no metric found in {expression!r}")
        for name in sorted(names - known - recorded):
            faults.append(f"{where}: {name} is not a metric of {web_api.name}")
        used |= names
    if faults:
        sys.exit("\n".join(faults))
    print(f"{len(expressions)} expressions name {len(used)} metrics, each in {web_api.name} "
          f"or recorded by the rules: {', '.join(sorted(used))}")


main()
