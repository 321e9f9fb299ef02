"""Every script road that changes a user's file, given a file another program holds
(flock -x in a child process, as a backup or sync tool holds it), through the real
program on a session bus of its own.

Run as: dbus-run-session -- python3 held_file_check.py BIN_DIR
The methods come from the interface's own description (introspection): each method
whose argument is a file (or a list of files) has a row of arguments here, and a method
with a text or a list argument and no row fails. Each row is called three ways:
- on a photo nobody holds, which tells whether the call changes its file (bytes or
  modification time);
- on a photo held for longer than the program waits: the photo keeps its bytes and its
  modification time, and a call that changes its file answers a failure that names the
  file as in use by another program, within the wait's bound; the program answers other
  calls throughout;
- on a photo held for a moment: the call waits for it and then does its work.
Every Service is swept the same way.
"""
import fcntl
import hashlib
import os
import re
import subprocess
import sys
import threading
import time

from PIL import Image

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import bus_support  # noqa: E402
from bus_rows import ROWS  # noqa: E402
from bus_support import NAME, PATH, quoted, uri  # noqa: E402

BIN, work, env, files, check = bus_support.check_run("od-held-")
SERVICES = NAME + ".Services"
SERVICES_IN_USE = "com.quenbright.ordalith9.Error.FileInUse: -47 "
# The program waits 5 s for a file another program holds; the answer comes a little after.
WAIT_BOUND = 9
OLD_TIME = 978307200  # 2001-01-01: any change of the dates shows


def state(path):
    with open(path, "rb") as f:
        data = f.read()
    return hashlib.sha256(data).hexdigest(), os.stat(path).st_mtime_ns


def photo(name, kind="jpeg"):
    """A photo with an orientation and a capture date, so that every command finds work."""
    path = os.path.join(files, name)
    im = Image.new("RGB", (48, 32))
    im.putdata([((x * 9) % 256, (y * 13) % 256, ((x + y) * 5) % 256) for y in range(32) for x in range(48)])
    if kind == "jpeg":
        exif = Image.Exif()
        exif[0x0112] = 6
        exif[0x0132] = "2021:05:06 07:08:09"
        exif.get_ifd(0x8769)[0x9003] = "2021:05:06 07:08:09"
        im.save(path, quality=90, exif=exif)
    else:
        im.save(path)
    os.utime(path, (OLD_TIME, OLD_TIME))
    return path


def locked_elsewhere(path):
    fd = os.open(path, os.O_RDONLY)
    try:
        fcntl.flock(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
        fcntl.flock(fd, fcntl.LOCK_UN)
        return False
    except BlockingIOError:
        return True
    finally:
        os.close(fd)


def lock_owners(path):
    """The processes holding a flock of the file the path names now (waiters left out), as
    /proc/locks lists them."""
    st = os.stat(path)
    file = "%02x:%02x:%d" % (os.major(st.st_dev), os.minor(st.st_dev), st.st_ino)
    owners = set()
    with open("/proc/locks") as locks:
        for line in locks:
            fields = line.split()
            # "N: FLOCK ADVISORY WRITE PID MAJ:MIN:INODE 0 EOF"; a waiter's line has "->".
            if len(fields) >= 6 and fields[1] == "FLOCK" and fields[5] == file:
                owners.add(int(fields[4]))
    return owners


class Holder:
    """Another program holding the file's lock (flock -x) until released or `seconds` ran out.

    flock alone holds the lock (-o: its command does not inherit it), in a process group
    of its own that release ends whole: a command left running after its flock would go on
    holding the file's inode, which the next row's photo reuses, and let it go in the
    middle of that row's call. The file must be free before and after.

    The holder is known to hold the lock when /proc/locks names its flock as the owner of
    the file the path names: a lock seen taken might be another's (the program still
    finishing with the file), which a blocking flock would wait behind, and lose to the
    program when it lets go. flock -n never waits: one that found the file taken ends, and
    is started again until the file is the holder's."""

    def __init__(self, path, seconds):
        self.path = path
        if locked_elsewhere(path):
            raise RuntimeError("%s is still held from an earlier row" % path)
        self.inode = None
        deadline = time.time() + 10
        while time.time() < deadline:
            self.child = subprocess.Popen(["flock", "-x", "-n", "-o", path, "sleep", str(seconds)],
                                          start_new_session=True)
            while self.child.poll() is None and time.time() < deadline:
                if self.child.pid in lock_owners(path):
                    self.inode = os.stat(path).st_ino
                    return
                time.sleep(0.02)
            self.end_child()
            time.sleep(0.05)
        raise RuntimeError("flock did not take " + path)

    def holds(self):
        """Whether the holder still holds the lock of the file the path names (its flock
        alive, the file not replaced under it)."""
        try:
            return self.child.poll() is None and self.child.pid in lock_owners(self.path)
        except FileNotFoundError:
            return False

    def end_child(self):
        if self.child.poll() is None:
            os.killpg(self.child.pid, 15)
        self.child.wait()

    def release(self):
        self.end_child()
        deadline = time.time() + 10
        while locked_elsewhere(self.path) and time.time() < deadline:
            time.sleep(0.02)
        check(not locked_elsewhere(self.path), "the holder of %s let it go" % self.path)


def call(method, args, interface=NAME, timeout=30):
    return bus_support.timed_call(env, method, args, interface, timeout)


def answers_meanwhile(stop, slow):
    """Calls a quick method over and over while another call waits; slow collects the
    answers that took longer than a second."""
    while not stop.is_set():
        error, _, took = call("GetMoveFolder", ["1"], timeout=10)
        if error is None or took > 1.0:
            slow.append(took)
        time.sleep(0.2)


# The rows whose held file is a TIFF (the file pages are appended to).
TIFF_ROWS = {("ConcatTIFF", "{}", 1)}
# Methods with a text or list argument that change no file of the user's in place, each
# with why: what they do with a file instead.
NOT_CHANGING = {
    "OpenURL": "downloads an address into the download folder",
    "OpenForEditing": "opens the file as a document; its saves are the window's",
    "SetMoveFolder": "names a folder", "GetMoveFolder": "names a folder",
    "Browser": "shows the file's folder", "OpenInBrowser": "shows the files' folders",
    "Open": "opens documents; their saves are the window's", "SilentOpen": "opens documents",
    "Slideshow": "shows the files", "PrintFolder": "prints the files",
    "SearchWithSpotlight": "searches a folder",
    "QuickConvertFiles": "writes new files into the folder given, never over its sources",
    "RenameFilesWithDialog": "renames through its dialog, which the user answers",
}


def fill(args, held, extra):
    out = []
    for a in args:
        a = a.replace("{}", quoted(uri(held)))
        for key, path in extra.items():
            a = a.replace("{%s}" % key, quoted(uri(path)))
        out.append(a)
    return out


app = bus_support.start_program(BIN, env, work)
count = bus_support.Tally()


def family(interface):
    return "services" if interface == SERVICES else "bus methods"


def sweep(name, args, interface, kind, extra, what):
    """The three calls of one row; what names the row in the checks."""
    free = photo("free." + ("tif" if kind == "tiff" else "jpg"), kind)
    before = state(free)
    error, text, _ = call(name, fill(args, free, extra), interface, timeout=60)
    changes = os.path.exists(free) and state(free) != before
    held = photo("held." + ("tif" if kind == "tiff" else "jpg"), kind)
    before = state(held)
    holder = Holder(held, 30)
    stop, slow = threading.Event(), []
    meanwhile = threading.Thread(target=answers_meanwhile, args=(stop, slow))
    meanwhile.start()
    try:
        error, text, took = call(name, fill(args, held, extra), interface, timeout=30)
        # The holder's lock through the call: a flock that ended, or a file replaced under
        # it, is said as such, not taken for the program's change under the lock.
        kept = holder.holds()
        alive = holder.child.poll() is None
    finally:
        stop.set()
        meanwhile.join()
        holder.release()
    if not kept:
        check(False, "%s on a held file: the other program's lock did not last the call (%s)" % (
            what, "its file was replaced under it" if alive else "flock ended early"))
        count("%s x a file another program holds" % family(interface), False)
        return
    unchanged = state(held) == before
    named = isinstance(text, str) and held in text and "in use by another program" in text
    if interface == SERVICES:
        # A Service answers the in-use error, never a wrong argument: the caller may try again.
        named = named and SERVICES_IN_USE in text and "InvalidArgs" not in text
    ok = unchanged and took < WAIT_BOUND and not slow and (not changes or (error not in (None, 0) and named))
    check(ok, "%s on a held file: %s, %s, answered %r %r in %.1f s, other calls %s" %
          (what, "changes its file when free" if changes else "leaves its file when free",
           "left as it was" if unchanged else "CHANGED under the lock", error, text, took,
           "slow %r" % slow if slow else "answered"))
    count("%s x a file another program holds" % family(interface), ok)
    if not changes:
        return
    # Held for a moment: the call waits for the holder and then does its work.
    brief = photo("brief." + ("tif" if kind == "tiff" else "jpg"), kind)
    before = state(brief)
    holder = Holder(brief, 1.5)
    error, text, took = call(name, fill(args, brief, extra), interface, timeout=30)
    holder.release()
    ok = error == 0 and state(brief) != before and took < WAIT_BOUND
    check(ok, "%s on a file held for a moment: waits and works: %r %r in %.1f s" % (what, error, text, took))
    count("%s x a file held for a moment" % family(interface), ok)


try:
    subprocess.run(["gdbus", "wait", "--session", "--timeout", "120", NAME], env=env, check=True)
    extra = dict(bus_support.method_files(files, photo("pages.tif", "tiff")), page=photo("page.tif", "tiff"))
    folder = extra["folder"]

    xml = subprocess.run(["gdbus", "introspect", "--xml", "--session", "--dest", NAME, "--object-path", PATH],
                         env=env, capture_output=True, text=True, timeout=60).stdout
    main = xml.split('<interface name="%s">' % NAME, 1)[1].split("</interface>", 1)[0]
    described = {}
    for method, body in re.findall(r'<method name="(\w+)">(.*?)</method>', main, re.S):
        described[method] = [t for _, t in re.findall(r'<arg name="(\w+)" type="([^"]+)" direction="in"/>', body)]
    rowed = {m for m, _ in ROWS}
    for method, types in sorted(described.items()):
        if any(t in ("s", "as") for t in types):
            check(method in rowed or method in NOT_CHANGING,
                  "%s takes a text: it has a row here, or says why it changes no file" % method)
    for method, args in ROWS:
        check(method in described and len(described[method]) == len(args),
              "%s is described with %d arguments" % (method, len(args)))

    for method, args in ROWS:
        held_at = next(n for n, a in enumerate(args) if "{}" in a)
        kind = "tiff" if (method, "{}", held_at) in TIFF_ROWS else "jpeg"
        sweep(method, args, NAME, kind, extra, "%s (argument %d)" % (method, held_at + 1))
        for leftover in os.listdir(folder):
            os.remove(os.path.join(folder, leftover))

    services_xml = xml.split('<interface name="%s">' % SERVICES, 1)[1].split("</interface>", 1)[0]
    for service in re.findall(r'<method name="(\w+)">', services_xml):
        if service in ("OpenInOrdalith", "ShowInOrdalithBrowser", "ShowInOrdalithSlideshow"):
            continue  # they show the files in windows; the windows' saves take the lock
        sweep(service, ["[{}]"], SERVICES, "jpeg", extra, "service " + service)
finally:
    bus_support.end_program(app)

count.report()
bus_support.finish(check, work)
