#!/usr/bin/env bash
# Checks the library layers against their written order, cmake/layers.txt (lowest first).
#
# Every folder whose CMakeLists.txt calls od_module() is one library; a source file or
# header belongs to the library of the nearest such folder above it (or of the library
# whose od_module() names its folder under FOLDERS). The check fails
#   - on a quoted #include of a header owned by a library later in the list (file:line);
#   - on a library's DEPS, or a target_link_libraries() of it, naming a later library;
#   - when a library of the tree is missing from the list, or the list names one the
#     tree lacks, or names one twice.
# Test programs (*_test.cpp) sit above every library and may include any header, as may
# tests/, bench/ and fuzz/, which belong to no library. Test-support headers
# (*TestSupport.h) are part of their folder's library and follow its rules.
#
#   scripts/check-layers.sh            checks this checkout
#   scripts/check-layers.sh <root>     checks another tree (the list is read from it)
set -euo pipefail
root="${1:-$(cd "$(dirname "$0")/.." && pwd)}"
# Debian's Python: a python3 first on PATH may be a version manager's shim that takes
# seconds to start.
python=/usr/bin/python3
[[ -x "$python" ]] || python=python3
exec "$python" - "$root" <<'PY'
import os
import re
import sys

root = sys.argv[1]
list_path = os.path.join(root, "cmake", "layers.txt")
# Folders that hold no library code (or only programs and tests above every library).
skipped_top = {"build", "tests", "bench", "fuzz", "testdata", "Resources", "scripts", "cmake"}
problems = []

order = []
for number, line in enumerate(open(list_path, encoding="utf-8"), 1):
    name = line.split("#", 1)[0].strip()
    if not name:
        continue
    if name in order:
        problems.append(f"cmake/layers.txt:{number}: {name} is listed twice")
        continue
    order.append(name)
rank = {name: i for i, name in enumerate(order)}


def walk():
    for folder, subfolders, files in os.walk(root):
        rel = os.path.relpath(folder, root)
        subfolders[:] = sorted(d for d in subfolders
                               if not d.startswith(".") and not (rel == "." and d in skipped_top))
        yield ("" if rel == "." else rel), sorted(files)


def strip_comments(text):
    return re.sub(r"#[^\n]*", "", text)


library_of_folder = {}
link_lines = []  # (CMakeLists path, library, [named libraries])
for folder, files in walk():
    if "CMakeLists.txt" not in files:
        continue
    cmake_file = os.path.join(folder, "CMakeLists.txt")
    text = strip_comments(open(os.path.join(root, cmake_file), encoding="utf-8").read())
    for call in re.finditer(r"\bod_module\s*\(([^)]*)\)", text):
        words = call.group(1).split()
        library = words[0]
        if folder in library_of_folder:
            problems.append(f"{cmake_file}: a second library {library} in one folder")
        library_of_folder[folder] = library
        named, in_deps, in_folders = [], False, False
        for word in words[1:]:
            if word in ("DEPS", "LIBS", "TEST_LIBS", "QT", "NO_UNITY", "FOLDERS"):
                in_deps = word == "DEPS"
                in_folders = word == "FOLDERS"
            elif in_deps:
                named.append(word)
            elif in_folders:
                # A folder whose sources join this library (a subfolder or a sibling).
                library_of_folder[os.path.normpath(os.path.join(folder, word))] = library
        link_lines.append((cmake_file, library, named))
    for call in re.finditer(r"\btarget_link_libraries\s*\(([^)]*)\)", text):
        words = call.group(1).split()
        if words:
            link_lines.append((cmake_file, words[0], [w for w in words[1:] if w.startswith("od_")]))


def library_of(path):
    folder = os.path.dirname(path)
    while True:
        if folder in library_of_folder:
            return library_of_folder[folder]
        if not folder:
            return None
        folder = os.path.dirname(folder)


in_tree = set(library_of_folder.values())
for library in sorted(in_tree - set(order)):
    problems.append(f"cmake/layers.txt: {library} (a library of the tree) is not in the list")
for library in order:
    if library not in in_tree:
        problems.append(f"cmake/layers.txt: {library} is listed but no folder builds it")

for cmake_file, library, named in link_lines:
    if library not in rank:
        continue
    for other in named:
        if other in rank and rank[other] > rank[library]:
            problems.append(f"{cmake_file}: {library} links {other}, which is later in the list")

include_line = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
for folder, files in walk():
    for name in files:
        if not name.endswith((".h", ".hpp", ".cpp", ".cc", ".inc")) or name.endswith("_test.cpp"):
            continue
        path = os.path.join(folder, name)
        own = library_of(path)
        if own not in rank:
            continue
        with open(os.path.join(root, path), encoding="utf-8", errors="replace") as source:
            for number, line in enumerate(source, 1):
                match = include_line.match(line)
                if not match:
                    continue
                included = match.group(1)
                beside = os.path.normpath(os.path.join(folder, included))
                target = beside if os.path.exists(os.path.join(root, beside)) else os.path.normpath(included)
                other = library_of(target)
                if other in rank and rank[other] > rank[own]:
                    problems.append(f"{path}:{number}: includes \"{included}\": {own} reaches up to {other}")

for problem in problems:
    print(problem)
if problems:
    print(f"check-layers: {len(problems)} problem(s); the order is cmake/layers.txt, lowest first")
    sys.exit(1)
print(f"check-layers: {len(order)} libraries, no include or link points up the list")
PY
