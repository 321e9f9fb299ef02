"""What the checks of the script commands share: a private home for the program on the
offscreen platform, the list of failed checks, and a method called with gdbus and its
answer read back."""

import os
import re
import shutil
import subprocess
import sys
import tempfile

NAME = "com.quenbright.ordalith9"
PATH = "/com/quenbright/ordalith9"


def private_home(prefix):
    """(work folder, environment): a home, its XDG folders and a temporary folder of their
    own under a new work folder, and the offscreen platform."""
    work = tempfile.mkdtemp(prefix=prefix)
    env = dict(os.environ)
    env.update({
        "HOME": os.path.join(work, "home"),
        "XDG_CONFIG_HOME": os.path.join(work, "home", ".config"),
        "XDG_CACHE_HOME": os.path.join(work, "home", ".cache"),
        "XDG_DATA_HOME": os.path.join(work, "home", ".local", "share"),
        "XDG_RUNTIME_DIR": os.path.join(work, "run"),
        "TMPDIR": os.path.join(work, "tmp"),
        "QT_QPA_PLATFORM": "offscreen",
    })
    for key in ("XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "TMPDIR"):
        os.makedirs(env[key], exist_ok=True)
    os.makedirs(env["XDG_RUNTIME_DIR"], mode=0o700, exist_ok=True)
    return work, env


class CheckFailed(Exception):
    """Raised by Checks made to stop at their first failure."""


class Checks:
    """The failed checks, printed as they fail. at_once: the first failure ends the run
    (raises CheckFailed), so that a check whose later rows take long gives its verdict
    when the failing row is met."""

    def __init__(self, at_once=False):
        self.failures = []
        self.at_once = at_once

    def __call__(self, condition, what):
        if not condition:
            self.failures.append(what)
            print("FAIL:", what, flush=True)
            if self.at_once:
                raise CheckFailed(what)


# How long a call is given to answer. Every method answers at once, or after a file lock
# it waits for (5 s at most): a call left unanswered fails the check naming the method,
# instead of after gdbus's own 25 s. A call doing long work passes its own bound.
CALL_SECONDS = 10


def call(env, method, *args, seconds=CALL_SECONDS):
    """The method's answer as (result list, error number, error text)."""
    out = subprocess.run(["gdbus", "call", "--session", "--dest", NAME, "--object-path", PATH,
                          "--timeout", str(seconds), "--method", NAME + "." + method, *args],
                         env=env, capture_output=True, text=True, timeout=seconds + 30)
    if out.returncode != 0 and "Timeout was reached" in out.stderr:
        raise RuntimeError("%s %s was not answered within %d s" % (method, " ".join(args)[:200], seconds))
    if out.returncode != 0:
        raise RuntimeError("gdbus %s: %s" % (method, out.stderr))
    text = out.stdout.strip()
    m = re.match(r"^\((@as )?(\[.*\]), int16 (-?\d+), (.*)\)$", text, re.S)
    if not m:
        raise RuntimeError("unexpected answer " + text)
    # gdbus prints Python-like literals of strings
    return eval(m.group(2), {}), int(m.group(3)), eval(m.group(4), {})


def end_program(app):
    """Ends the program the check started, killed when it does not end within 30 s."""
    app.terminate()
    try:
        app.wait(timeout=30)
    except subprocess.TimeoutExpired:
        app.kill()
        app.wait()


def finish(checks, work):
    """Exits with the checks' verdict: failures keep the work folder and show the end of
    the program's log; a pass removes the folder."""
    if checks.failures:
        print("files kept in", work)
        with open(os.path.join(work, "app.log"), errors="replace") as f:
            print(f.read()[-4000:])
        sys.exit(1)
    shutil.rmtree(work, ignore_errors=True)
    print("all passed")
