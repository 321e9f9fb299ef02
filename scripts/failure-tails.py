#!/usr/bin/env python3
"""Prints the end of each failed test's output from one CTest run's log.

  failure-tails.py <build tree> [lines per test]

CTest prints a failed test's output where the test ended, in the middle of hundreds of
others; a run's reader often sees only its last screens. This gathers the failures' own
lines (GoogleTest's failure messages, a journey's time-out and what it saw) so that the
run can print them once more at its end."""
import pathlib
import re
import sys

tree = pathlib.Path(sys.argv[1])
keep = int(sys.argv[2]) if len(sys.argv) > 2 else 30
log = tree / "Testing" / "Temporary" / "LastTest.log"
try:
    text = log.read_text(errors="replace")
except OSError:
    sys.exit(0)

# One block per test: "N/M Testing: name" ... "Output:" ... "<end of output>", then its
# verdict ("Test Passed.", "Test Failed.", a time-out or an exception).
blocks = re.split(r"^(?=\d+/\d+ Testing: )", text, flags=re.MULTILINE)
for block in blocks:
    head = re.match(r"\d+/\d+ Testing: (\S+)", block)
    if not head or "<end of output>" not in block:
        continue
    body, verdict = block.split("<end of output>", 1)
    if re.search(r"^Test Passed\.", verdict, flags=re.MULTILINE):
        continue
    body = body.split("\nOutput:\n", 1)[-1]
    lines = [line for line in body.splitlines() if line.strip() and not line.startswith("-----")]
    # The failure lines first (GoogleTest's, a journey's, a sanitizer's summary), wherever
    # they were; then the output's end.
    failures = [line for line in lines if re.search(r"Failure$|^\[  FAILED  \]|Expected|Which is|Value of|^journey failed|Error:|^SUMMARY: ", line)]
    print(f"-- {head.group(1)} failed:")
    for line in failures[:keep]:
        print(f"   {line[:400]}")
    if failures:
        print("   ...")
    for line in lines[-keep:]:
        print(f"   {line[:400]}")
