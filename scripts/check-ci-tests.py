#!/usr/bin/env python3
"""Fails when a test that the build declares runs in none of the trees given.

CI builds each test program once: every one in the sanitizer tree, and in the optimised
tree only those whose checks need it (OD_TEST_PROGRAMS=optimised); the journeys run in the
optimised tree and, some of them, in the sanitizer tree too. A program or journey left out
of both by mistake would pass silently, so this compares what each tree registered with
what the build declares.

Each argument is a folder holding one tree's lists, made after its build:
  expected-tests.txt  the tree's declarations (build/<preset>/expected-tests.txt): a line
                      "program <name>" per test program, "test <name>" per test of its own
  tests.json          `ctest --show-only=json-v1` of the tree
A program counts as run when a registered test starts it (one per suite); a test of its
own when it is registered. A test disabled in every tree is listed, not failed: it is
disabled on purpose, and the build says why."""
import json
import pathlib
import sys


def load(folder):
    expected = set()
    for line in (folder / "expected-tests.txt").read_text().splitlines():
        if line.strip():
            kind, name = line.split(None, 1)
            expected.add((kind, name.strip()))
    tests = json.loads((folder / "tests.json").read_text()).get("tests", [])
    names, programs, disabled, unbuilt = set(), set(), set(), set()
    for test in tests:
        name = test["name"]
        props = {p["name"]: p["value"] for p in test.get("properties", [])}
        if props.get("DISABLED"):
            disabled.add(name)
            continue
        if name.endswith("_NOT_BUILT"):
            unbuilt.add(name[: -len("_NOT_BUILT")])
            continue
        names.add(name)
        for word in test.get("command", []):
            programs.add(pathlib.PurePath(word).name)
    return expected, names, programs, disabled, unbuilt


def main(folders):
    if not folders:
        print("usage: check-ci-tests.py <tree lists folder>...", file=sys.stderr)
        return 2
    expected, runs, disabled_anywhere, unbuilt = set(), {}, set(), set()
    for folder in map(pathlib.Path, folders):
        exp, names, programs, disabled, not_built = load(folder)
        expected |= exp
        runs[folder.name] = (names, programs)
        disabled_anywhere |= disabled
        unbuilt |= not_built
    missing, disabled = [], []
    where = {tree: 0 for tree in runs}
    for kind, name in sorted(expected):
        trees = [tree for tree, (names, programs) in runs.items()
                 if (name in programs if kind == "program" else name in names)]
        if kind == "program" and name in unbuilt:
            missing.append(f"{name} (registered but not built)")
        elif trees:
            for tree in trees:
                where[tree] += 1
        elif name in disabled_anywhere:
            disabled.append(name)
        else:
            missing.append(f"{kind} {name}")
    counts = ", ".join(f"{n} in {tree}" for tree, n in where.items())
    print(f"== CI tests: {len(expected)} declared (test programs and tests of their own), {counts}, "
          f"{len(disabled)} disabled, {len(missing)} run nowhere")
    for name in disabled:
        print(f"   disabled in every tree: {name}")
    for name in missing:
        print(f"   runs in no tree: {name}")
    return 1 if missing else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
