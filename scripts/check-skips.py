#!/usr/bin/env python3
"""Fails when a test reported a skip that CI must not accept.

Reads the GoogleTest XML reports of one CTest run (GTEST_OUTPUT=xml:<folder>/, one file per
test process) and lists every skipped test with its reason. Under CI every outside tool is
installed, so the only skips that may stand are those of file-system capabilities
(extended attributes, Finder information kept in them, a second file system)."""
import pathlib
import re
import sys
import xml.etree.ElementTree as ET

ALLOWED = re.compile(r"extended attributes|Finder information|file system", re.IGNORECASE)

folder = pathlib.Path(sys.argv[1])
reports = sorted(folder.glob("*.xml"))
bad, allowed = [], 0
for report in reports:
    try:
        root = ET.parse(report).getroot()
    except ET.ParseError:
        continue  # a process that died wrote half a report; CTest already failed it
    for case in root.iter("testcase"):
        skipped = case.find("skipped")
        if skipped is None and case.get("result") != "skipped":
            continue
        reason = "" if skipped is None else (skipped.get("message") or skipped.text or "")
        name = f"{case.get('classname')}.{case.get('name')}"
        if ALLOWED.search(reason):
            allowed += 1
        else:
            bad.append(f"{name}: {reason.strip() or 'no reason given'}")
print(f"== skips: {allowed} allowed (file-system capabilities), {len(bad)} refused, from {len(reports)} reports")
for line in bad:
    print(f"   refused skip: {line}")
sys.exit(1 if bad else 0)
