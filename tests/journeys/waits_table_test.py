#!/usr/bin/env python3
"""The journeys' long waits and their doomed checks.

A wait of 30 seconds or more (journey.wait_until's own default is 30) that a fault can
doom must take a `doomed` check, so that the journey fails at once naming the fault
instead of running out its time (and, under load, READINESS_STRETCH times it). This
check reads every journey source (tests/journeys/*.py) and lists each such wait without
one. A wait may say why no check applies, with a comment on its lines or the line
above it:

    # no doom: <why>        (e.g. "a first window: nothing it could be wrong about yet")

The waits this check found when it came, not yet reviewed one by one, are listed in
waits_without_doom.txt (file, function and the wait's text, one wait a line); each
review takes its line out. The check fails for a long wait that neither takes a check,
nor says why, nor is listed, and for a listed line that matches no wait any more (so
the list only shrinks). Run with --write to print the list of the waits found now.

Run as: python3 waits_table_test.py [--write]
"""
import ast
import collections
import glob
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
LISTED = os.path.join(HERE, "waits_without_doom.txt")
LONG = 30.0
DEFAULT_TIMEOUT = 30.0
# wait_until(condition, timeout, what, interval, doomed)
TIMEOUT_AT, WHAT_AT, DOOMED_AT = 1, 2, 4


def _constant(node):
    """The expression's number when it is one of constants (60, 2 * 60, 30.0); None else."""
    try:
        return float(eval(compile(ast.Expression(node), "<timeout>", "eval"), {"__builtins__": {}}))
    except Exception:  # noqa: BLE001 - a name or call: not known here
        return None


def _enclosing(tree):
    """Each node's innermost function name."""
    names = {}

    def walk(node, name):
        for child in ast.iter_child_nodes(node):
            inner = child.name if isinstance(child, (ast.FunctionDef, ast.AsyncFunctionDef)) else name
            names[child] = inner
            walk(child, inner)

    walk(tree, "<module>")
    return names


def waits(path):
    """(function, what, timeout, has_doomed, says_why, line) of each wait_until call."""
    with open(path) as f:
        source = f.read()
    lines = source.splitlines()
    tree = ast.parse(source)
    names = _enclosing(tree)
    found = []
    for node in ast.walk(tree):
        if not isinstance(node, ast.Call):
            continue
        func = node.func
        name = func.id if isinstance(func, ast.Name) else func.attr if isinstance(func, ast.Attribute) else None
        if name != "wait_until":
            continue
        keywords = {k.arg: k.value for k in node.keywords if k.arg}
        timeout = keywords.get("timeout", node.args[TIMEOUT_AT] if len(node.args) > TIMEOUT_AT else None)
        seconds = DEFAULT_TIMEOUT if timeout is None else _constant(timeout)
        what = keywords.get("what", node.args[WHAT_AT] if len(node.args) > WHAT_AT else None)
        what_text = " ".join((ast.get_source_segment(source, what) or "").split()) if what is not None else ""
        doomed = "doomed" in keywords or len(node.args) > DOOMED_AT
        span = lines[max(node.lineno - 2, 0):node.end_lineno]
        says_why = any("# no doom:" in line for line in span)
        found.append((names.get(node, "<module>"), what_text, seconds, doomed, says_why, node.lineno))
    return found


def long_waits_without_check():
    """{(file, function, what): [line, ...]} of the long waits with no check and no reason.
    A timeout this check cannot compute (a name, a call) counts as long: it is the
    caller's, often a long one."""
    table = collections.defaultdict(list)
    for path in sorted(glob.glob(os.path.join(HERE, "*.py"))):
        base = os.path.basename(path)
        if base == os.path.basename(__file__):
            continue
        for function, what, seconds, doomed, says_why, line in waits(path):
            if doomed or says_why or (seconds is not None and seconds < LONG):
                continue
            table[(base, function, what)].append(line)
    return table


def listed():
    counts = collections.Counter()
    if not os.path.exists(LISTED):
        return counts
    with open(LISTED) as f:
        for raw in f:
            line = raw.rstrip("\n")
            if not line or line.startswith("#"):
                continue
            base, function, what = line.split("\t", 2)
            counts[(base, function, what)] += 1
    return counts


def main():
    found = long_waits_without_check()
    if "--write" in sys.argv:
        print("# The journeys' waits of 30 s or more with no doomed check and no \"# no doom:\" reason,")
        print("# not yet reviewed (tests/journeys/waits_table_test.py): file, function, the wait's text.")
        for key in sorted(found):
            for _ in found[key]:
                print("\t".join(key))
        return 0
    known = listed()
    failures = []
    for key, at in sorted(found.items()):
        extra = len(at) - known.get(key, 0)
        if extra > 0:
            base, function, what = key
            failures.append("%s:%s (%s): a wait of 30 s or more without a doomed check: give it one, or say "
                            "why none applies with '# no doom: <why>' (%s)" % (
                                base, ",".join(map(str, at)), function, what or "no text"))
    for key, count in sorted(known.items()):
        if count > len(found.get(key, [])):
            failures.append("%s (%s, %s): listed in waits_without_doom.txt but no such wait is left without a "
                            "check: take its line out" % key)
    total = sum(len(at) for at in found.values())
    print("%d long waits without a doomed check or a reason, %d of them listed as not yet reviewed" % (
        total, sum(known.values())))
    for failure in failures:
        print("FAIL:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
