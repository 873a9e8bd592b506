#!/usr/bin/env python3
"""Reads the service's exposition with prometheus_client's parser and checks every figure
that ExpositionSample.cpp sets: names, types, labels, histogram buckets."""
import subprocess
import sys

from prometheus_client.parser import text_string_to_metric_families

BUCKETS = ["0.001", "0.0025", "0.005", "0.01", "0.025", "0.05", "0.1", "0.25", "0.5", "1",
           "2.5", "5", "10", "+Inf"]

text = subprocess.run([sys.argv[1]], check=True, capture_output=True, text=True).stdout
families = {family.name: family for family in text_string_to_metric_families(text)}
failures = []


def expect(what, actual, wanted):
    if actual != wanted:
        failures.append(f"{what}: {actual!r}, wanted {wanted!r}")


def value(family, sample_name, **labels):
    for sample in families[family].samples:
        if sample.name == sample_name and sample.labels == labels:
            return sample.value
    failures.append(f"no sample {sample_name}{labels}")
    return None


# The parser names a counter's family without "_total".
types = {
    "precivox_build_info": "gauge",
    "precivox_terminals_connected": "gauge",
    "precivox_terminal_connections": "counter",
    "precivox_terminal_disconnects": "counter",
    "precivox_scans": "counter",
    "precivox_scan_wait_seconds": "histogram",
    "precivox_scan_service_seconds": "histogram",
    "precivox_scans_waiting": "gauge",
    "precivox_database_up": "gauge",
    "precivox_database_errors": "counter",
    "precivox_unknown_barcodes": "gauge",
    "precivox_web_logins_failed": "counter",
    "precivox_history_rows_written": "counter",
    "precivox_history_rows_dropped": "counter",
}
expect("families", sorted(families), sorted(types))
for name, kind in types.items():
    if name in families:
        expect(f"type of {name}", families[name].type, kind)
if failures:
    sys.exit("\n".join(failures))

expect("build info", value("precivox_build_info", "precivox_build_info",
                           version='1.0 "quoted" back\\slash\nsecond line'), 1)
expect("terminals", value("precivox_terminals_connected", "precivox_terminals_connected"), 3)
expect("welcomed", value("precivox_terminal_connections",
                         "precivox_terminal_connections_total"), 5)
expect("gone", value("precivox_terminal_disconnects", "precivox_terminal_disconnects_total"), 2)
for result, count in {"price": 4, "notfound": 2, "error": 1, "dropped": 0}.items():
    expect(f"scans {result}", value("precivox_scans", "precivox_scans_total", result=result),
           count)
expect("waiting", value("precivox_scans_waiting", "precivox_scans_waiting"), 1)
expect("database up", value("precivox_database_up", "precivox_database_up"), 1)
expect("database errors", value("precivox_database_errors", "precivox_database_errors_total"), 3)
expect("unknown barcodes", value("precivox_unknown_barcodes", "precivox_unknown_barcodes"), 7)
expect("logins failed", value("precivox_web_logins_failed",
                              "precivox_web_logins_failed_total"), 1)
expect("history rows written", value("precivox_history_rows_written",
                                     "precivox_history_rows_written_total"), 120)
expect("history rows dropped", value("precivox_history_rows_dropped",
                                     "precivox_history_rows_dropped_total"), 4)

# Observations 0.001 (on a bound), 0.003, 0.2 and 11 (beyond the last bound).
histograms = {
    "precivox_scan_wait_seconds": ([1, 1, 2, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 4], 11.204),
    "precivox_scan_service_seconds": ([1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2], 5.0005),
}
for name, (counts, total) in histograms.items():
    buckets = [(s.labels["le"], s.value) for s in families[name].samples
               if s.name == name + "_bucket"]
    expect(f"{name} bounds", [le for le, _ in buckets], BUCKETS)
    expect(f"{name} cumulative counts", [v for _, v in buckets], counts)
    expect(f"{name} count", value(name, name + "_count"), counts[-1])
    sum_value = value(name, name + "_sum")
    if sum_value is None or abs(sum_value - total) > 1e-9:
        failures.append(f"{name} sum: {sum_value}, wanted {total}")

if failures:
    sys.exit("\n".join(failures))
print(f"{len(families)} families read back as written")
