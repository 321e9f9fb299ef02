"""What the checks of the script commands share: a private home for the program on the
offscreen platform, the list of failed checks, and a method called with gdbus and its
answer read back."""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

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


def check_run(prefix):
    """(program folder, work folder, environment, files folder, checks) of a check run as
    `python3 CHECK.py BIN_DIR`: the folder of the programs from its command line, a
    private home (private_home) with an empty folder for the check's own files, and no
    failed check yet."""
    work, env = private_home(prefix)
    files = os.path.join(work, "files")
    os.makedirs(files)
    return sys.argv[1], work, env, files, Checks()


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


def quoted(text):
    """text as a string literal gdbus reads."""
    return "'" + text.replace("\\", "\\\\").replace("'", "\\'") + "'"


def uri(path):
    """A file URI for an absolute path; anything else goes as it is."""
    return "file://" + path if path.startswith("/") else path


def timed_call(env, method, args, interface=NAME, timeout=5):
    """(error number or None, text, seconds): the answer's last two values, or gdbus's
    error for an error reply (-1); None and the words for no answer in time."""
    started = time.time()
    try:
        out = subprocess.run(["gdbus", "call", "--session", "--dest", NAME, "--object-path", PATH, "--timeout",
                              str(timeout), "--method", interface + "." + method, "--", *args],
                             env=env, capture_output=True, text=True, timeout=timeout + 10)
    except subprocess.TimeoutExpired:
        return None, "no answer", time.time() - started
    took = time.time() - started
    if out.returncode != 0:
        return -1 if "Timeout" not in out.stderr else None, out.stderr.strip(), took
    m = re.search(r"int16 (-?\d+), (.*)\)$", out.stdout.strip(), re.S)
    if not m:
        return 0, out.stdout.strip(), took
    return int(m.group(1)), eval(m.group(2), {}), took


def method_files(files, tiff=None):
    """The check's own files that the rows' {tiff}, {page}, {batch} and {folder} name, made
    in files: a TIFF (an 8 x 8 one unless given), a batch holding nothing, an empty folder."""
    if tiff is None:
        from PIL import Image
        tiff = os.path.join(files, "pages.tif")
        Image.new("RGB", (8, 8)).save(tiff)
    batch = os.path.join(files, "none.odbatch")
    with open(batch, "w") as f:
        f.write("<plist version=\"1.0\"><dict/></plist>\n")
    folder = os.path.join(files, "out")
    os.makedirs(folder)
    return {"page": tiff, "tiff": tiff, "batch": batch, "folder": folder}


FIRST_START_NOTES_OFF = ["-ODShowFirstStepsDialog", "NO", "-ODShowBrowserPhotoServiceNote", "NO"]


def start_program(bin_dir, env, work, switches=None):
    """The program started for a check's calls, with the switches given (by default its
    first-start notes not shown), its output added to the work folder's app.log."""
    return subprocess.Popen([os.path.join(bin_dir, "ordalith")] + (FIRST_START_NOTES_OFF if switches is None
                                                                  else switches), env=env, cwd=work,
                            stdout=open(os.path.join(work, "app.log"), "ab"), stderr=subprocess.STDOUT)


class Tally:
    """How many rows of each class were tried and how many failed, said at the end."""

    def __init__(self):
        self.counts = {}

    def __call__(self, cls, ok):
        tried, failing = self.counts.get(cls, (0, 0))
        self.counts[cls] = (tried + 1, failing + (0 if ok else 1))

    def report(self):
        for cls, (tried, failing) in sorted(self.counts.items()):
            print("%s: %d tried, %d failing" % (cls, tried, failing))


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
