"""What the monitoring checks read from the shipped files: the dashboard's query
expressions and the alert rules' expressions."""
import json
import shutil
import subprocess
import sys
from pathlib import Path

import yaml


def dashboard_expressions(dashboard_file):
    """{where: expression} for every panel query and the store variable's query."""
    dashboard = json.loads(Path(dashboard_file).read_text())
    expressions = {}
    for panel in dashboard["panels"]:
        for target in panel.get("targets", []):
            expressions[f"panel {panel['title']!r}, query {target['refId']}"] = target["expr"]
    for variable in dashboard["templating"]["list"]:
        if variable["type"] == "query":
            # label_values(SELECTOR, LABEL): the selector is the expression.
            query = variable["query"]["query"]
            selector = query.removeprefix("label_values(").rsplit(",", 1)[0]
            expressions[f"variable {variable['name']!r}"] = selector
    return expressions


def rule_expressions(rules_file):
    """{where: expression} for every rule, and the names the recording rules define."""
    expressions, recorded = {}, set()
    for group in yaml.safe_load(Path(rules_file).read_text())["groups"]:
        for rule in group["rules"]:
            name = rule.get("alert") or rule["record"]
            expressions[f"rule {name}"] = rule["expr"]
            if "record" in rule:
                recorded.add(rule["record"])
    return expressions, recorded


def promtool(*arguments):
    """Runs promtool; exits naming the package when it is missing, with its output when it
    fails."""
    if shutil.which("promtool") is None:
        sys.exit("promtool is missing: it comes with Debian's package prometheus "
                 "(apt-get install prometheus)")
    result = subprocess.run(["promtool", *arguments], capture_output=True, text=True)
    if result.returncode != 0:
        sys.exit(f"promtool {' '.join(arguments)} failed:\n{result.stdout}{result.stderr}")
