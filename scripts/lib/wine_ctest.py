#!/usr/bin/env python3
"""Runs ctest over a tree whose programs run under Wine, and runs once more
only the tests that Wine could not start: those whose output has the line
scripts/lib/wine-run prints when Wine itself failed before the program ran.
A test that ran and failed is never run again; when there is one, nothing is
run again and the exit status is ctest's. The tests run again are named at
the end, whatever their second run gave.

    scripts/lib/wine_ctest.py TREE LOGS [CTEST-ARGUMENT...]

TREE is the tree ctest runs in (its Testing/ folder is read); LOGS the folder
for ctest's output (ctest.log, results.xml; again.log, again.xml for the
second run, and run-again.txt, the names of the tests run again, one a line).
Exits with ctest's status: the second run's when there was one.
"""

import subprocess
import sys
import xml.etree.ElementTree as ElementTree
from pathlib import Path

MARKER = "wine-run: Wine could not start the program"


def run_ctest(arguments, log, results):
    """ctest's own status; its output shown and kept in the log."""
    command = ["ctest", *arguments, "--output-junit", str(results)]
    with open(log, "w", encoding="utf-8") as kept:
        process = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                                   errors="replace")
        for line in process.stdout:
            sys.stdout.write(line)
            kept.write(line)
        return process.wait()


def failed_tests(tree):
    """The tests of ctest's last run that did not pass (failed, timed out or
    not run), as ctest's own list names them: "number:name" lines."""
    listed = Path(tree) / "Testing/Temporary/LastTestsFailed.log"
    if not listed.exists():
        return []
    return [line.split(":", 1)[1] for line in listed.read_text(errors="replace").splitlines() if ":" in line]


def not_started(results):
    """The tests of a JUnit file whose output says Wine could not start them."""
    if not Path(results).exists():
        return set()
    names = set()
    for case in ElementTree.parse(results).getroot().iter("testcase"):
        output = case.findtext("system-out") or ""
        if case.get("status") == "fail" and any(line.startswith(MARKER) for line in output.splitlines()):
            names.add(case.get("name"))
    return names


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    tree, logs, arguments = sys.argv[1], Path(sys.argv[2]), sys.argv[3:]
    logs.mkdir(parents=True, exist_ok=True)
    # A second run of an earlier time is not this one's.
    for old in ("again.log", "again.xml", "run-again.txt"):
        (logs / old).unlink(missing_ok=True)

    status = run_ctest(arguments, logs / "ctest.log", logs / "results.xml")
    if status == 0:
        return 0
    failed = failed_tests(tree)
    unstarted = not_started(logs / "results.xml")
    if not failed or not unstarted:
        return status
    ran = [name for name in failed if name not in unstarted]
    if ran:
        print(f"wine_ctest: not run again, since these failed while running: {', '.join(ran)}; "
              f"Wine could not start {', '.join(sorted(unstarted))}")
        return status

    # ctest's own list of the failed tests holds exactly these now.
    print(f"wine_ctest: Wine could not start {', '.join(failed)}: run once more")
    (logs / "run-again.txt").write_text("".join(name + "\n" for name in failed))
    again = run_ctest([*arguments, "--rerun-failed"], logs / "again.log", logs / "again.xml")
    print(f"wine_ctest: run a second time because Wine could not start them: {', '.join(failed)}")
    return again


if __name__ == "__main__":
    sys.exit(main())
