#!/usr/bin/env python3
"""Reads the shipped Grafana dashboard back: a model Grafana imports anywhere (its
Prometheus chosen by a data source variable, a store variable), every query following both,
every expression one that Prometheus parses (promtool, on a file of recording rules made of
them, Grafana's variables replaced by values).

usage: check_dashboard.py DASHBOARD_FILE
"""
import json
import re
import sys
import tempfile
from pathlib import Path

import yaml

from monitoring_files import dashboard_expressions, promtool

DATASOURCE = {"type": "prometheus", "uid": "${datasource}"}
STORE_FILTER = 'instance=~"$instance"'
GRAFANA_VALUES = {"$__rate_interval": "1m", "$instance": ".*"}


def shape_faults(dashboard):
    faults = []
    if dashboard.get("schemaVersion", 0) < 36:
        faults.append(f"schemaVersion {dashboard.get('schemaVersion')}, below 36")
    variables = {variable["name"]: variable for variable in dashboard["templating"]["list"]}
    datasource = variables.get("datasource", {})
    if (datasource.get("type"), datasource.get("query")) != ("datasource", "prometheus"):
        faults.append("no variable 'datasource' choosing a Prometheus data source")
    store = variables.get("instance", {})
    if not (store.get("type") == "query" and store.get("datasource") == DATASOURCE and
            store.get("multi") and store.get("includeAll")):
        faults.append("no variable 'instance' listing the stores, several or all at once")

    panels = dashboard["panels"]
    if len(panels) < 4:
        faults.append(f"{len(panels)} panels, fewer than 4")
    ids = [panel["id"] for panel in panels]
    if len(set(ids)) != len(ids):
        faults.append(f"panel ids repeated: {ids}")
    for panel in panels:
        if panel.get("datasource") != DATASOURCE:
            faults.append(f"panel {panel['title']!r}: data source {panel.get('datasource')}")
        if not panel.get("targets"):
            faults.append(f"panel {panel['title']!r}: no query")
        for target in panel.get("targets", []):
            where = f"panel {panel['title']!r}, query {target['refId']}"
            if target.get("datasource") != DATASOURCE:
                faults.append(f"{where}: data source {target.get('datasource')}")
            if STORE_FILTER not in target["expr"]:
                faults.append(f"{where}: not limited to the stores chosen ({STORE_FILTER})")
    return faults


def as_recording_rules(expressions):
    """Each expression recorded under a name saying where it is, for promtool's message."""
    rules = []
    for where, expression in expressions.items():
        for variable, value in GRAFANA_VALUES.items():
            expression = expression.replace(variable, value)
        rules.append({"record": re.sub("[^A-Za-z0-9]+", "_", where).strip("_"),
                      "expr": expression})
    return {"groups": [{"name": "dashboard", "rules": rules}]}


def main():
    dashboard_file = Path(sys.argv[1])
    dashboard = json.loads(dashboard_file.read_text())
    faults = shape_faults(dashboard)
    if faults:
        sys.exit("\n".join(faults))

    expressions = dashboard_expressions(dashboard_file)
    with tempfile.TemporaryDirectory() as folder:
        rules = Path(folder) / "dashboard-expressions.yml"
        rules.write_text(yaml.safe_dump(as_recording_rules(expressions)))
        promtool("check", "rules", str(rules))
    print(f"{dashboard_file.name}: {len(dashboard['panels'])} panels, "
          f"{len(expressions)} expressions parsed by promtool")


main()
