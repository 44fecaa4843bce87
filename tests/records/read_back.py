#!/usr/bin/env python3
"""Reads the records that records-sample writes with Python's own json and
csv modules, as a script of the quality department would, and checks every
text case against what the sample says a reader must find."""

import csv
import glob
import json
import os
import shutil
import subprocess
import sys

FIELDS = ["time", "station", "slot", "port", "path", "usb_id", "serial_number", "socket", "identity",
          "model", "version", "image", "image_sha256", "result", "reason", "blocks", "seconds",
          "label", "operator", "work_order", "attempt_id", "station_id"]


def main(sample, folder):
    shutil.rmtree(folder, ignore_errors=True)
    subprocess.run([sample, folder], check=True)
    expected = []
    with open(os.path.join(folder, "expected.txt"), encoding="ascii") as lines:
        for line in lines:
            name, field, json_hex, csv_hex = line.rstrip("\n").split(" ")
            expected.append((name, field, bytes.fromhex(json_hex).decode("utf-8"),
                             bytes.fromhex(csv_hex).decode("utf-8")))
    failures = []

    (jsonl,) = glob.glob(os.path.join(folder, "Sample *.jsonl"))
    with open(jsonl, "rb") as f:
        raw = f.read()
    lines = raw.decode("utf-8", errors="strict").split("\n")
    if lines[-1] != "":
        failures.append("the JSON-lines file does not end in a newline")
    records = [json.loads(line) for line in lines[:-1]]
    if len(records) != len(expected):
        failures.append(f"{len(records)} JSON records, {len(expected)} expected")
    for record, (name, field, want, _) in zip(records, expected):
        if list(record) != FIELDS:
            failures.append(f"{name}: JSON keys {list(record)}")
        if record[field] != want:
            failures.append(f"{name}: JSON {field} {record[field]!r}, expected {want!r}")
        if record["blocks"] != 17 or type(record["blocks"]) is not int:
            failures.append(f"{name}: JSON blocks {record['blocks']!r}")
        if record["seconds"] != 34.1:
            failures.append(f"{name}: JSON seconds {record['seconds']!r}")

    (csv_path,) = glob.glob(os.path.join(folder, "Sample *.csv"))
    with open(csv_path, "rb") as f:
        raw = f.read()
    if not raw.startswith(b"\xef\xbb\xbf") or raw.count(b"\xef\xbb\xbf") != 1:
        failures.append("the CSV file does not begin with exactly one byte order mark")
    with open(csv_path, encoding="utf-8-sig", newline="") as f:
        rows = list(csv.reader(f, delimiter=";"))
    if rows[0] != FIELDS:
        failures.append(f"CSV header {rows[0]}")
    if len(rows) - 1 != len(expected):
        failures.append(f"{len(rows) - 1} CSV rows, {len(expected)} expected")
    for row, (name, field, _, want) in zip(rows[1:], expected):
        cells = dict(zip(FIELDS, row))
        if len(row) != len(FIELDS):
            failures.append(f"{name}: {len(row)} CSV fields")
        if cells.get(field) != want:
            failures.append(f"{name}: CSV {field} {cells.get(field)!r}, expected {want!r}")
        if cells.get("blocks") != "17" or cells.get("seconds") != "34,1":
            failures.append(f"{name}: CSV numbers {cells.get('blocks')!r} {cells.get('seconds')!r}")

    for failure in failures:
        print(failure)
    print(f"{len(expected)} cases read back, {len(failures)} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
