#!/usr/bin/env python3
"""Cases of check-ci-tests.py: two trees' lists written to a scratch folder, the check's
status and report compared with what each case must give."""
import json
import pathlib
import subprocess
import sys
import tempfile

CHECK = pathlib.Path(__file__).with_name("check-ci-tests.py")

EXPECTED = ["program od_A_tests", "program od_B_tests", "test journey.walk", "test fuzz.png"]


def suite(name, program, disabled=False):
    test = {"name": name, "command": ["/src/tests/RunSanitized.sh", f"/build/{program}", f"--gtest_filter={name}.*"]}
    if disabled:
        test["properties"] = [{"name": "DISABLED", "value": True}]
    return test


def journey(name, disabled=False):
    test = {"name": f"journey.{name}", "command": ["/usr/bin/python3", f"/src/{name}_journey.py"]}
    if disabled:
        test["properties"] = [{"name": "DISABLED", "value": True}]
    return test


FUZZ = {"name": "fuzz.png", "command": ["/build/fuzz_regression", "png", "/src/testdata/fuzz/png"]}

# (what the case shows, sanitizer tree's tests, optimised tree's tests, status, text the report holds)
CASES = [
    ("every declared test in one tree or the other",
     [suite("Alpha", "od_A_tests"), suite("Beta", "od_B_tests"), FUZZ], [journey("walk"), suite("Alpha", "od_A_tests")],
     0, "0 run nowhere"),
    ("a program in neither tree",
     [suite("Alpha", "od_A_tests"), FUZZ], [journey("walk")], 1, "runs in no tree: program od_B_tests"),
    ("a journey in neither tree",
     [suite("Alpha", "od_A_tests"), suite("Beta", "od_B_tests"), FUZZ], [], 1, "runs in no tree: test journey.walk"),
    ("a program whose suites could not be listed",
     [suite("Alpha", "od_A_tests"), {"name": "od_B_tests_NOT_BUILT", "command": ["od_B_tests_NOT_BUILT"]}, FUZZ],
     [journey("walk")], 1, "od_B_tests (registered but not built)"),
    ("a test disabled everywhere is listed, not failed",
     [suite("Alpha", "od_A_tests"), suite("Beta", "od_B_tests"), FUZZ], [journey("walk", disabled=True)],
     0, "disabled in every tree: journey.walk"),
    ("a program whose only suite is disabled does not run",
     [suite("Alpha", "od_A_tests"), suite("Beta", "od_B_tests", disabled=True), FUZZ], [journey("walk")],
     1, "runs in no tree: program od_B_tests"),
]


def write(folder, tests):
    folder.mkdir(parents=True)
    (folder / "expected-tests.txt").write_text("\n".join(EXPECTED) + "\n")
    (folder / "tests.json").write_text(json.dumps({"kind": "ctestInfo", "tests": tests}))


failures = 0
for what, asan, release, status, text in CASES:
    with tempfile.TemporaryDirectory() as scratch:
        root = pathlib.Path(scratch)
        write(root / "asan", asan)
        write(root / "release", release)
        run = subprocess.run([sys.executable, str(CHECK), str(root / "asan"), str(root / "release")],
                             capture_output=True, text=True)
        if run.returncode != status or text not in run.stdout:
            failures += 1
            print(f"FAILED: {what}: status {run.returncode} (expected {status}), report:\n{run.stdout}{run.stderr}")
print(f"{len(CASES) - failures} of {len(CASES)} cases pass")
sys.exit(1 if failures else 0)
