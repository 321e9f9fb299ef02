#!/usr/bin/env python3
"""Fails when the code runs or loads a program of this build that ordalith-programs lacks.

Arguments: the build tree's programs.txt (each program and module of the build: target,
file name, "shipped" when the target holds it) and the checkout. The code names the
programs it runs and the modules it loads by their file names: a quoted name (or the
last part of a quoted path) in the program's sources and journeys, a compile
definition's value in a CMakeLists.txt, a desktop entry's Exec line. Each program of
the build named so must be in the target, or the program users get lacks it; and
scripts/run.sh, the README's build, builds that target.
"""
import os
import re
import sys

SKIPPED_FOLDERS = {"build", "bench", "fuzz", "testdata", "docs", ".git", ".ci"}
CODE_SUFFIXES = (".cpp", ".h", ".c", ".py")


def is_test_source(path):
    name = os.path.basename(path)
    return ("_test." in name or name.endswith("TestSupport.h") or name.endswith("_test.py")
            or path.startswith(os.path.join("tests", "")) and not path.startswith(os.path.join("tests", "journeys")))


def files_to_read(root):
    for folder, subfolders, names in os.walk(root):
        relative = os.path.relpath(folder, root)
        subfolders[:] = [s for s in subfolders if not (relative == "." and s in SKIPPED_FOLDERS) and not s.startswith(".")]
        for name in names:
            path = os.path.normpath(os.path.join(relative, name))
            if name == "CMakeLists.txt" or name.endswith(".desktop") or name.endswith(".service") or (
                    name.endswith(CODE_SUFFIXES) and not is_test_source(path)):
                yield path


def patterns(names):
    """The three ways a file names one of the names, as one expression each."""
    alternatives = "|".join(re.escape(name) for name in sorted(names, key=len, reverse=True))
    return {
        "cmake": re.compile(r'=\\?"(' + alternatives + r')(?:\.so)?\\?"'),
        "entry": re.compile(r"^Exec=(?:\S*/)?(" + alternatives + r")(?=\s|$)", re.MULTILINE),
        "code": re.compile(r'["/](' + alternatives + r')(?:\.so)?"'),
    }


def kind_of(path):
    if path.endswith("CMakeLists.txt"):
        return "cmake"
    if path.endswith((".desktop", ".service")):
        return "entry"
    return "code"


def main(programs_path, root):
    programs = []
    with open(programs_path) as listing:
        for line in listing:
            fields = line.rstrip("\n").split("\t")
            if len(fields) == 3:
                programs.append(fields)
    if not any(held == "shipped" for _, _, held in programs):
        print(f"{programs_path} names no program of ordalith-programs")
        return 1
    others = {}
    for target, file_name, held in programs:
        if held != "shipped":
            for name in {target, file_name[:-3] if file_name.endswith(".so") else file_name}:
                others[name] = target
    expressions = patterns(others)
    missing = []
    for path in files_to_read(root):
        try:
            with open(os.path.join(root, path), encoding="utf-8", errors="replace") as source:
                text = source.read()
        except OSError:
            continue
        for found in sorted({match.group(1) for match in expressions[kind_of(path)].finditer(text)}):
            missing.append((others[found], path))
    # The README's build is scripts/run.sh: it builds the target, not a list of its own.
    with open(os.path.join(root, "scripts", "run.sh")) as run:
        run_builds_target = re.search(r"--target\s+ordalith-programs\b", run.read()) is not None
    if not run_builds_target:
        print("scripts/run.sh does not build the ordalith-programs target")
    for target, path in missing:
        print(f"{path} runs or loads {target}, which the ordalith-programs target lacks "
              f"(cmake/Programs.cmake): the program users get would be without it")
    return 1 if missing or not run_builds_target else 0


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit("usage: check-programs.py <build>/programs.txt <checkout>")
    sys.exit(main(sys.argv[1], sys.argv[2]))
