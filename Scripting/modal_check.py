"""A script never meets a modal window: every method of the interface, on the roads where
it fails (no scanner, an empty clipboard, a download that cannot be made, a damaged or
missing file), answers the failure with its reason and leaves no window waiting for the
user, through the real program on a session bus of its own.

Run as: dbus-run-session -- python3 modal_check.py BIN_DIR
The methods come from the interface's own description (introspection): each has a row
here (the file commands take theirs from bus_rows, given a cut photo), or says why it is
not tried. After each call the program must still open files for a script: a question left
up would answer the next Open with -1713. The program runs on a fresh configuration, the
questions of a first use still on: a script's browser, the Services that show files and a
start that restores a script's browser ask nothing. Then, while a question does wait (the rename
dialog a script asked for), every method that opens a window answers -1713 saying so, and
the windows a script sees stay the same. Last, a start the bus makes for a script after the
program was told to end with an edited window keeps that work and asks nothing about it.
"""
import os
import re
import subprocess
import sys
import time

from PIL import Image

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import bus_support  # noqa: E402
from bus_rows import ROWS  # noqa: E402
from bus_support import NAME, PATH, quoted, uri  # noqa: E402

BIN, work, env, files, check = bus_support.check_run("od-modal-")
# SANE with no backend: the machine has no scanner.
sane = os.path.join(work, "sane")
os.makedirs(sane)
open(os.path.join(sane, "dll.conf"), "w").close()
env["SANE_CONFIG_DIR"] = sane


def call(method, args, timeout=20):
    return bus_support.timed_call(env, method, args, timeout=timeout)


def windows():
    """The window objects the program lists for scripts."""
    out = subprocess.run(["gdbus", "call", "--session", "--dest", NAME, "--object-path", PATH, "--timeout", "10",
                          "--method", NAME + ".Windows"], env=env, capture_output=True, text=True, timeout=20)
    return out.stdout.split("int16", 1)[0]


def no_question_waits():
    """A script may still open files: Open of a missing file is answered as missing, not
    with -1713 for a question that waits."""
    error, text, _ = call("Open", ["[%s]" % quoted(uri(os.path.join(files, "absent.jpg")))], timeout=10)
    return error == -1702, "%r %r" % (error, text)


# The application's methods on their failing roads: (arguments, a word the failure's text
# must hold).
APPLICATION = {
    "TWAINacquire": ([], "scanner"),
    "NewImageFromClipboard": ([], "clipboard"),
    "OpenURL": (["'http://127.0.0.1:9/nothing.jpg'"], ""),
    "Slideshow": (["[{missing}]", "true"], "absent"),
    "OpenInBrowser": (["[{missing}]"], "absent"),
    "Open": (["[{cut}]"], "cut.jpg"),
    "SilentOpen": (["[{cut}]"], "cut.jpg"),
    "Browser": (["{missing}"], "absent"),
    "PrintFolder": (["{missing}", "false"], "absent"),
    "QuickConvertFiles": (["[{missing}]", "{folder}", "''"], "absent"),
    "RenameFilesWithDialog": (["[{missing}]"], "absent"),
    "SearchWithSpotlight": (["'sky'", "{missing}", "false"], "absent"),
}
# Methods that fail on no road a script can take, or whose work is a window the user asked
# for, each with why.
NOT_TRIED = {
    "StopSlideshow": "stops a show; nothing to fail", "SlideshowIsRunning": "answers a flag",
    "RemoteSlideshow": "steers a running show", "Windows": "lists windows",
    "OpenForEditing": "opens a document for another program (its path kinds: path_check)",
    "SetMoveFolder": "stores a folder", "GetMoveFolder": "reads a folder", "SetNotifications": "stores a flag",
}

SERVICES = NAME + ".Services"
# The Services that show their files in windows, on a fresh configuration (the questions a
# browser or a show asks a person at their first use are all still on): each answers and
# leaves no question up. The others change files, and their rows are the held-file check's.
SHOWING_SERVICES = {
    "ShowInOrdalithBrowser": ["[{good}]"],
    "ShowInOrdalithSlideshow": ["[{good}]"],
    "OpenInOrdalith": ["[{good}]"],
}


def start_program(plain=False):
    """A fresh configuration but for the first-steps window, which is the user's at launch;
    plain: no arguments, a start that restores the windows an earlier run left open."""
    return bus_support.start_program(BIN, env, work, [] if plain else ["-ODShowFirstStepsDialog", "NO"])


app = start_program()
tried = failing = 0
try:
    subprocess.run(["gdbus", "wait", "--session", "--timeout", "120", NAME], env=env, check=True)
    # A photo cut at half its length, as a download that stopped.
    cut = os.path.join(files, "cut.jpg")
    Image.new("RGB", (64, 48), (20, 120, 200)).save(cut, quality=90)
    with open(cut, "rb") as f:
        data = f.read()
    with open(cut, "wb") as f:
        f.write(data[:len(data) // 2])
    extra = dict(bus_support.method_files(files), cut=cut, missing=os.path.join(files, "absent.jpg"))

    xml = subprocess.run(["gdbus", "introspect", "--xml", "--session", "--dest", NAME, "--object-path", PATH],
                         env=env, capture_output=True, text=True, timeout=60).stdout
    main = xml.split('<interface name="%s">' % NAME, 1)[1].split("</interface>", 1)[0]
    described = re.findall(r'<method name="(\w+)">', main)
    file_rows = {}
    for method, args in ROWS:
        file_rows.setdefault(method, args)
    for method in sorted(described):
        if method in NOT_TRIED:
            continue
        if method in APPLICATION:
            args, word = APPLICATION[method]
        elif method in file_rows:
            args, word = [a.replace("{}", "{cut}") for a in file_rows[method]], ""
        else:
            check(False, "%s has no row: how does it fail, and does it leave a window up?" % method)
            continue
        filled = []
        for a in args:
            for key, path in extra.items():
                a = a.replace("{%s}" % key, quoted(uri(path)))
            filled.append(a)
        error, text, took = call(method, filled)
        answered = error is not None and took < 15
        said = not word or (error != 0 and isinstance(text, str) and word in text)
        free, probe = no_question_waits()
        ok = answered and said and free
        check(ok, "%s: answered %r %r in %.1f s; then a script's Open: %s" % (method, error, text, took, probe))
        tried += 1
        failing += 0 if ok else 1
        if not free:
            raise SystemExit("a window waits for the user: the rest would meet it")

    good = os.path.join(files, "good.jpg")
    Image.new("RGB", (32, 24), (200, 40, 40)).save(good, quality=90)
    # A script's browser, and the windows the Services show, ask nothing: the next call
    # is answered as if no window had opened.
    showing = [("Browser", [quoted(uri(files))], NAME)]
    showing += [(service, [a.replace("{good}", quoted(uri(good))) for a in args], SERVICES)
                for service, args in sorted(SHOWING_SERVICES.items())]
    services_xml = xml.split('<interface name="%s">' % SERVICES, 1)[1].split("</interface>", 1)[0]
    for service in SHOWING_SERVICES:
        check(service in re.findall(r'<method name="(\w+)">', services_xml), "%s is a Service" % service)
    for method, args, interface in showing:
        error, text, took = bus_support.timed_call(env, method, args, interface, timeout=20)
        time.sleep(1)  # a question is put up once the call's own work has run
        free, probe = no_question_waits()
        ok = error == 0 and took < 15 and free
        check(ok, "%s on a fresh configuration: answered %r %r in %.1f s; then a script's Open: %s" %
              (method, error, text, took, probe))
        tried += 1
        failing += 0 if ok else 1
        call("StopSlideshow", [])
        if not free:
            raise SystemExit("a window waits for the user: the rest would meet it")
    # A start that restores the browser a script opened asks nothing either.
    bus_support.end_program(app)
    app = start_program(plain=True)
    subprocess.run(["gdbus", "wait", "--session", "--timeout", "120", NAME], env=env, check=True)
    time.sleep(2)
    restored = "/window/" in windows()
    free, probe = no_question_waits()
    check(restored and free, "a start that restores a script's browser (%s): a script's Open: %s" %
          ("windows back" if restored else "NO window back", probe))
    tried += 1
    failing += 0 if free else 1

    # While a question of the program waits (the rename dialog a script asked for), every
    # method that would open a window answers -1713 saying a question waits, and opens
    # nothing: the windows a script sees stay the same.
    asking = subprocess.Popen(["gdbus", "call", "--session", "--dest", NAME, "--object-path", PATH, "--timeout", "120",
                               "--method", NAME + ".RenameFilesWithDialog", "[%s]" % quoted(uri(good))], env=env,
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    deadline = time.time() + 30
    while time.time() < deadline and no_question_waits()[0]:
        time.sleep(0.2)
    check(not no_question_waits()[0], "the rename dialog is up as a question that waits")
    windows_before = windows()
    # The arguments that make each window's method act.
    OPENING = {
        "Browser": [quoted(uri(good))], "OpenInBrowser": ["[%s]" % quoted(uri(good))],
        "Slideshow": ["[%s]" % quoted(uri(good)), "true"], "Open": ["[%s]" % quoted(uri(good))],
        "SilentOpen": ["[%s]" % quoted(uri(good))], "PrintFolder": [quoted(uri(good)), "true"],
        "SearchWithSpotlight": ["'sky'", quoted(uri(files)), "false"], "TWAINacquire": [],
        "NewImageFromClipboard": [], "OpenURL": ["'http://127.0.0.1:9/nothing.jpg'"],
        "RenameFilesWithDialog": ["[%s]" % quoted(uri(good))],
        "OpenForEditing": [quoted(good), "'modal-check'"],
    }
    for method in sorted(OPENING):
        check(method in described, "%s is a method of the interface" % method)
        error, text, took = call(method, OPENING[method], timeout=10)
        ok = error == -1713 and isinstance(text, str) and "question" in text and took < 5
        check(ok, "%s while a question waits: %r %r in %.1f s" % (method, error, text, took))
        tried += 1
        failing += 0 if ok else 1
    check(windows() == windows_before, "no window was opened while the question waited")
    asking.kill()
    asking.wait()

    # A start the bus makes for a script after the program was told to end with an edited
    # window keeps the work and asks nothing: the script's next Open is served, and the
    # kept copy stays for a person to be asked about.
    bus_support.end_program(app)
    app = start_program()
    subprocess.run(["gdbus", "wait", "--session", "--timeout", "120", NAME], env=env, check=True)
    edited = os.path.join(files, "edited.jpg")
    Image.new("RGB", (32, 24), (40, 200, 40)).save(edited, quality=90)
    before = windows()
    call("Open", ["[%s]" % quoted(uri(edited))])
    deadline = time.time() + 30
    while time.time() < deadline and windows() == before:
        time.sleep(0.2)
    opened = [w for w in re.findall(r"'(/[^']*/window/[^']*)'", windows()) if w not in before]
    for w in opened:
        subprocess.run(["gdbus", "call", "--session", "--dest", NAME, "--object-path", w, "--timeout", "20",
                        "--method", NAME + ".Window.Invert"], env=env, capture_output=True, timeout=30)
    bus_support.end_program(app)
    unsaved = os.path.join(env["HOME"], ".local", "state", "Ordalith", "Unsaved Pictures")
    kept = sorted(os.listdir(unsaved)) if os.path.isdir(unsaved) else []
    by_bus = dict(env, DBUS_STARTER_BUS_TYPE="session", DBUS_STARTER_ADDRESS=env.get("DBUS_SESSION_BUS_ADDRESS", ""))
    app = bus_support.start_program(BIN, by_bus, work, [])
    subprocess.run(["gdbus", "wait", "--session", "--timeout", "120", NAME], env=env, check=True)
    time.sleep(2)
    free, probe = no_question_waits()
    still = sorted(os.listdir(unsaved)) if os.path.isdir(unsaved) else []
    ok = bool(opened) and bool(kept) and free and still == kept
    check(ok, "a start by the bus after an end with an edited window (%d window(s), kept %r): a script's Open: %s;"
          " kept afterwards %r" % (len(opened), kept, probe, still))
    tried += 1
    failing += 0 if ok else 1
    # A person's launch meanwhile is where the kept work is asked about.
    subprocess.run([os.path.join(BIN, "ordalith")], env=env, cwd=work, timeout=60,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    deadline = time.time() + 20
    while time.time() < deadline and no_question_waits()[0]:
        time.sleep(0.2)
    asked = not no_question_waits()[0]
    check(asked, "a person's launch after the bus's start asks about the kept work")
    tried += 1
    failing += 0 if asked else 1
finally:
    bus_support.end_program(app)

print("bus methods x failing roads, window-showing methods and Services x a fresh configuration, then window "
      "methods x a question waiting: %d methods described, %d tried, "
      "%d failing" % (len(described), tried, failing))
bus_support.finish(check, work)
