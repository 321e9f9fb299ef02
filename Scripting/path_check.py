"""Every path a script, an action or the command line hands the program, by its kind,
through the real program on a session bus of its own.

Run as: dbus-run-session -- python3 path_check.py BIN_DIR
The methods come from the interface's own description (introspection): each method
whose argument is a file (or a list of files) is called with a missing file, a relative
name, a folder, a named pipe, a device, an empty file, a link that leads nowhere and a
loop of links. Each answers within 5 s with an error whose text names the value; the
program answers the next call; no file changes and none is added. A link to a photo is
followed: a command that changes its file in place changes the photo the link leads to,
and the link stays a link. The Services and every ordalith-action action and every
command-line mode are swept the same way. A method of the interface with a text or a
list argument and no row here fails.
"""
import hashlib
import os
import re
import shutil
import stat
import subprocess
import sys
import time
import urllib.parse

from PIL import Image

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import bus_support  # noqa: E402
from bus_rows import ROWS as FILE_ROWS  # noqa: E402
from bus_support import NAME, PATH, quoted, uri  # noqa: E402

BIN, work, env, files, check = bus_support.check_run("od-paths-")
SERVICES = NAME + ".Services"


def sha(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def photo(name):
    path = os.path.join(files, name)
    im = Image.new("RGB", (40, 30))
    im.putdata([((x * 9) % 256, (y * 13) % 256, ((x + y) * 5) % 256) for y in range(30) for x in range(40)])
    im.save(path, quality=90)
    return path


def state():
    """Every entry of the files folder: its kind and, for a regular file, its bytes."""
    found = {}
    for root, dirs, names in os.walk(files):
        for name in dirs + names:
            path = os.path.join(root, name)
            st = os.lstat(path)
            if stat.S_ISREG(st.st_mode):
                found[path] = sha(path) if os.access(path, os.R_OK) else "unreadable %d" % st.st_mtime_ns
            elif stat.S_ISLNK(st.st_mode):
                found[path] = "link " + os.readlink(path)
            else:
                found[path] = "kind %o" % stat.S_IFMT(st.st_mode)
    return found


def kinds():
    """The kinds of path that are no file to read: (name, path or value)."""
    made = os.path.join(files, "kinds")
    shutil.rmtree(made, ignore_errors=True)
    os.makedirs(made)
    folder = os.path.join(made, "folder.jpg")
    os.makedirs(folder)
    pipe = os.path.join(made, "pipe.jpg")
    os.mkfifo(pipe)
    empty = os.path.join(made, "empty.jpg")
    open(empty, "wb").close()
    dangling = os.path.join(made, "dangling.jpg")
    os.symlink(os.path.join(made, "gone.jpg"), dangling)
    loop = os.path.join(made, "loop.jpg")
    os.symlink(os.path.join(made, "loop2.jpg"), loop)
    os.symlink(loop, os.path.join(made, "loop2.jpg"))
    rows = [("missing", os.path.join(made, "missing.jpg")), ("relative", "relative.jpg"), ("folder", folder),
            ("pipe", pipe), ("device", "/dev/null"), ("empty", empty), ("dangling link", dangling),
            ("link loop", loop)]
    if os.getuid() != 0:  # the superuser reads every file
        unreadable = photo("kinds/unreadable.jpg")
        os.chmod(unreadable, 0)
        rows.append(("unreadable", unreadable))
    return rows


def named(text, value):
    """The answer's text names the value (a path as it is, or the URI it was given as)."""
    return value in text or uri(value) in text


# The rows of every method that takes a file (a method may have a row for each of its path
# arguments), and one more for ConvertFile's batch argument.
ROWS = {
    "file": FILE_ROWS + [("ConvertFile", ["{good}", "{}", "{folder}"])],
    # The application's methods: what names nothing is refused (the kinds that exist may
    # be shown, as a folder in a browser).
    "application": [
        ("Browser", ["{}"]), ("Open", ["[{}]"]), ("OpenInBrowser", ["[{}]"]), ("PrintFolder", ["{}", "false"]),
        ("QuickConvertFiles", ["[{}]", "{folder}", "''"]), ("QuickConvertFiles", ["[{good}]", "{folder}", "{}"]),
        ("RenameFilesWithDialog", ["[{}]"]), ("SearchWithSpotlight", ["'sky'", "{}", "false"]),
        ("SilentOpen", ["[{}]"]), ("Slideshow", ["[{}]", "true"]),
    ],
}
# The methods whose text or list arguments are no file: a download address, a window's
# token, none.
NOT_FILES = {"OpenURL", "OpenForEditing", "SetMoveFolder", "GetMoveFolder"}
# The application methods that may take a folder (shown, searched, passed over): only an
# answer in time and a program that still answers. Printing a folder and showing it as a
# slide show are those methods' work, not a path to refuse: not tried here.
TAKES_FOLDER = {"Browser", "OpenInBrowser", "SearchWithSpotlight", "Open", "SilentOpen", "RenameFilesWithDialog",
                "QuickConvertFiles"}
FOLDER_IS_THE_WORK = {"PrintFolder", "Slideshow"}
# The Services that read each file; those that show items are the windows' own.
READING_SERVICES = {"CreateIconPreview", "Husker", "SetFileDateToExifDate", "RotateFileToExif", "RemoveMetadata"}


def fill(args, value, extra):
    out = []
    for a in args:
        a = a.replace("{}", quoted(uri(value)) if value is not None else "")
        for key, path in extra.items():
            a = a.replace("{%s}" % key, quoted(uri(path)))
        out.append(a)
    return out


def call(method, args, interface=NAME, timeout=5):
    return bus_support.timed_call(env, method, args, interface, timeout)


def answers():
    return call("GetMoveFolder", ["1"])[0] == 0


app = bus_support.start_program(BIN, env, work)
count = bus_support.Tally()


try:
    subprocess.run(["gdbus", "wait", "--session", "--timeout", "120", NAME], env=env, check=True)
    good = photo("good.jpg")
    extra = dict(bus_support.method_files(files), good=good)
    tiff, batch, folder = extra["tiff"], extra["batch"], extra["folder"]

    # The interface's methods: each with a file argument has its rows.
    xml = subprocess.run(["gdbus", "introspect", "--xml", "--session", "--dest", NAME, "--object-path", PATH],
                         env=env, capture_output=True, text=True, timeout=60).stdout
    main = xml.split('<interface name="%s">' % NAME, 1)[1].split("</interface>", 1)[0]
    described = {}
    for method, body in re.findall(r'<method name="(\w+)">(.*?)</method>', main, re.S):
        described[method] = [t for _, t in re.findall(r'<arg name="(\w+)" type="([^"]+)" direction="in"/>', body)]
    rowed = {m for rows in ROWS.values() for m, _ in rows}
    for method, types in sorted(described.items()):
        if any(t in ("s", "as") for t in types) and method not in NOT_FILES:
            check(method in rowed, "%s takes a text: it has a row of the path sweep" % method)
    for rows in ROWS.values():
        for method, args in rows:
            check(method in described and len(described[method]) == len(args),
                  "%s is described with %d arguments" % (method, len(args)))

    for family, rows in ROWS.items():
        for method, args in rows:
            for kind, value in kinds():
                if kind == "folder" and method in FOLDER_IS_THE_WORK:
                    continue
                before = state()
                error, text, took = call(method, fill(args, value, extra))
                takes = kind == "folder" and method in TAKES_FOLDER
                refused = error not in (None, 0) and isinstance(text, str) and named(text, value)
                ok = took < 5 and error is not None and (takes or refused) and state() == before
                check(ok, "%s %s (%s): %r %r in %.1f s" % (method, kind, value, error, text, took))
                alive = answers()
                check(alive, "%s %s: the program answers the next call" % (method, kind))
                count("bus methods x path kinds", ok and alive)
                if not alive:
                    raise SystemExit("the program stopped answering")

    # A folder that holds a pipe, an empty file and links that lead nowhere is shown
    # without reading them: the program keeps answering.
    kinds()
    error, text, took = call("Browser", [quoted(uri(os.path.join(files, "kinds")))])
    check(error == 0 and took < 5 and answers(), "a folder of odd entries shown: %r %r in %.1f s" % (error, text, took))

    # A link to a photo: followed for reading, written through for writing.
    for method, args in ROWS["file"]:
        if "{}" not in args[0]:
            continue
        plain = photo("plain.jpg")
        plain_sha = sha(plain)
        call(method, fill(args, plain, extra), timeout=60)
        in_place = os.path.exists(plain) and sha(plain) != plain_sha
        target = photo("target.jpg")
        target_sha = sha(target)
        link = os.path.join(files, "link.jpg")
        if os.path.lexists(link):
            os.remove(link)
        os.symlink(target, link)
        error, text, took = call(method, fill(args, link, extra), timeout=60)
        ok = os.path.islink(link) and os.readlink(link) == target and \
            (not in_place or (error == 0 and sha(target) != target_sha))
        check(ok, "%s through a link: still a link, the photo %s: %r %r" %
              (method, "changed" if in_place else "as the command leaves it", error, text))
        count("writing commands through a link", ok)
        for leftover in ("plain.jpg", "target.jpg", "link.jpg"):
            if os.path.lexists(os.path.join(files, leftover)):
                os.remove(os.path.join(files, leftover))

    # What each method that writes answers: exactly the files it wrote (the photo itself
    # when it rewrites it, the new file when it writes beside it), or a failure naming the
    # photo with nothing written. Every method of the interface that takes a file has its
    # row above; only the readers and the desktop's icon (no file of the user's) are apart.
    READERS = {"GetFileIptc", "GetFileExif", "GetDPXMetadata", "GetFileImageinfo"}
    NO_USER_FILE = {"CreateIcon"}

    def call_answer(method, args):
        out = subprocess.run(["gdbus", "call", "--session", "--dest", NAME, "--object-path", PATH, "--timeout", "60",
                              "--method", NAME + "." + method, "--", *args], env=env, capture_output=True, text=True,
                             timeout=90)
        m = re.match(r"^\((?:@as )?(\[.*\]), int16 (-?\d+), (.*)\)$", out.stdout.strip(), re.S)
        if not m:
            return None, None, out.stdout + out.stderr
        return eval(m.group(1), {}), int(m.group(2)), eval(m.group(3), {})

    def changed_since(before):
        now = state()
        return {path for path, what in now.items() if before.get(path) != what}

    # Arguments with work to do where the sweep's would have none or be refused: a
    # caption and no bad date, a page that is a TIFF, a depth the photo is not at, a
    # batch that turns the photo (its copy written into the folder).
    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "journeys"))
    from journey import keyed_batch  # noqa: E402
    turn = os.path.join(files, "turn.odbatch")
    with open(turn, "wb") as f:
        f.write(keyed_batch([dict(action=6, active=True, name="Rotate", controller="ODRotateBatchController",
                                  angle=0, otherAngle=0, errorCorrection=0, addOpacifier=0)]))
    ANSWER_ARGS = {"SetFileIptc": ["{}", "[" + ", ".join(["'A caption'"] + ["''"] * 21) + "]"],
                   "ConcatTIFF": ["{page}", "{tiff}"], "Change": ["[{}]", "8"],
                   "ConvertFile": ["{}", "{turn}", "{folder}"]}
    # A file with no resource fork leaves Husker nothing to remove: it answers none.
    NOTHING_TO_DO = {"Husker"}
    # The dating commands change the file's dates, not its bytes.
    DATES = {"SetDateFromContent"}
    page = os.path.join(files, "page.tif")
    tried = set()
    for method, args in ROWS["file"]:
        if "{}" not in args[0] or method in READERS or method in NO_USER_FILE or method in tried:
            continue
        tried.add(method)
        # Sides of whole JPEG blocks (a lossless turn of 40 x 30 is refused), shown sideways
        # and dated, so that the turns and the dating have work to do.
        plain = os.path.join(files, "answered.jpg")
        Image.new("RGB", (64, 48), (40, 90, 160)).save(plain, quality=90)
        subprocess.run(["exiftool", "-q", "-overwrite_original", "-n", "-IFD0:Orientation=6",
                        "-EXIF:DateTimeOriginal=2024:05:06 07:08:09", plain], check=True)
        Image.new("RGB", (8, 8), (9, 9, 9)).save(page)
        args = ANSWER_ARGS.get(method, args)
        before = state()
        dated = os.stat(plain).st_mtime_ns
        listed, error, text = call_answer(method, fill(args, plain, dict(extra, page=page, turn=turn)))
        wrote = changed_since(before)
        if method in DATES and os.stat(plain).st_mtime_ns != dated:
            wrote.add(plain)
        answered = {urllib.parse.unquote(u[len("file://"):]) if u.startswith("file://") else u for u in listed or []}
        # A failure names a file of the call (the photo, or the batch or page it was given).
        names_one = isinstance(text, str) and any(os.path.basename(p) in text for p in (plain, page, batch, tiff))
        ok = error is not None and (answered == wrote and (bool(wrote) or method in NOTHING_TO_DO) if error == 0
                                    else names_one and not wrote)
        check(ok, "%s answers the files it wrote: %r %r %r, written %s" % (method, listed, error, text, sorted(wrote)))
        if method == "ConvertFile" and error == 0:
            for path in answered:
                try:
                    with Image.open(path) as im:
                        im.load()
                        whole = im.size in ((64, 48), (48, 64))
                except OSError:
                    whole = False
                check(whole, "ConvertFile's answered %s is the photo's picture, whole" % path)
        count("writing methods answer what they wrote", ok)
        for path in wrote | {plain}:
            if os.path.isfile(path) and path not in (good, tiff, batch, page, turn):
                os.remove(path)

    # A file URI written without its percent signs is taken as the desktop takes it.
    spaced = os.path.join(files, "My Photos é")
    os.makedirs(spaced)
    shutil.copyfile(good, os.path.join(spaced, "a b.jpg"))
    error, text, _ = call("GetFileImageinfo", [quoted("file://" + spaced + "/a b.jpg")])
    check(error == 0, "an unencoded URI with a space and a letter beyond ASCII: %r %r" % (error, text))
    error, text, _ = call("GetFileImageinfo", [quoted(spaced + "/a b.jpg")])
    check(error != 0 and "file:///" in text and "%20" in text, "a bare path is answered with how to write it: " + text)

    # The Services that read files name each file they cannot read, at once.
    for service in sorted(READING_SERVICES):
        for kind, value in kinds():
            if kind == "relative":
                continue
            before = state()
            error, text, took = call(service, ["[%s]" % quoted(uri(value))], interface=SERVICES)
            ok = took < 5 and error not in (None, 0) and named(text, value) and state() == before
            check(ok, "service %s %s: %r %r in %.1f s" % (service, kind, error, text, took))
            alive = answers()
            check(alive, "service %s %s: the program answers the next call" % (service, kind))
            count("services x path kinds", ok and alive)
            if not alive:
                raise SystemExit("the program stopped answering")

    # Every Service of the interface, given a URI that names no file (a relative name, a
    # web address, an empty text): a failing answer naming it, nothing changed.
    # OpenInOrdalith, which reads each file it opens, names each kind that is no file.
    services_xml = xml.split('<interface name="%s">' % SERVICES, 1)[1].split("</interface>", 1)[0]
    for service in re.findall(r'<method name="(\w+)">', services_xml):
        for value in ("relative.jpg", "http://example.org/a.jpg", ""):
            before = state()
            error, text, took = call(service, ["[%s]" % quoted(value)], interface=SERVICES)
            ok = took < 5 and error not in (None, 0) and ('"%s"' % value) in text and state() == before
            check(ok, "service %s %r: %r %r in %.1f s" % (service, value, error, text, took))
            count("services x URIs that name no file", ok)
    for kind, value in kinds():
        if kind in ("relative", "folder"):
            continue
        before = state()
        error, text, took = call("OpenInOrdalith", ["[%s]" % quoted(uri(value))], interface=SERVICES)
        ok = took < 5 and error not in (None, 0) and named(text, value) and state() == before
        check(ok, "service OpenInOrdalith %s: %r %r in %.1f s" % (kind, error, text, took))
        count("OpenInOrdalith x path kinds", ok and answers())

    # A file handed over for editing must be one with something to edit.
    for kind, value in kinds():
        before = state()
        error, text, took = call("OpenForEditing", [quoted(value), "'job'"])
        ok = took < 5 and error not in (None, 0) and isinstance(text, str) and value in text and state() == before
        check(ok, "OpenForEditing %s: %r %r in %.1f s" % (kind, error, text, took))
        count("OpenForEditing x path kinds", ok and answers())

    # Every action of ordalith-action, from its own usage, with each kind as its file.
    action = os.path.join(BIN, "ordalith-action")
    usage = subprocess.run([action], env=env, capture_output=True, text=True, timeout=60).stderr
    names = usage.split("actions:", 1)[1].split("\n", 1)[0].split()
    check(len(names) >= 13, "the actions are listed: %s" % names)
    for asked in ("--help", "-h"):
        helped = subprocess.run([action, asked], env=env, capture_output=True, text=True, timeout=60)
        check(helped.returncode == 0 and helped.stdout.startswith("usage: ordalith-action ACTION") and not helped.stderr,
              "ordalith-action %s prints its usage on standard output: %d %r" % (asked, helped.returncode,
                                                                                helped.stderr))
    options = {"recaster": ["--format", "26"], "bitfold": ["--depth", "32"], "opacifier": ["--kind", "0"],
               "tonetune": ["--contrast", "110"], "lumacurve": ["--gamma", "1.5"],
               "netpolish": ["--quality", "50"], "bordertrim": ["--left", "1"], "stampcaption": ["--city", "X"],
               "quick-convert": ["--in-folder", folder], "service": ["Husker"]}
    for name in names:
        for kind, value in kinds():
            if kind == "relative":
                continue
            before = state()
            started = time.time()
            run = subprocess.run([action, name, *options.get(name, []), value], env=env, capture_output=True,
                                 text=True, timeout=60)
            took = time.time() - started
            ok = run.returncode != 0 and value in run.stderr and not run.stdout and took < 5 and state() == before
            check(ok, "ordalith-action %s %s: %d %r in %.1f s" % (name, kind, run.returncode, run.stderr, took))
            count("actions x path kinds", ok)
        helped = subprocess.run([action, name, "--help"], env=env, capture_output=True, text=True, timeout=60)
        check(helped.returncode == 0 and helped.stdout.startswith("usage: ordalith-action " + name),
              "ordalith-action %s --help: %r" % (name, helped.stdout + helped.stderr))
    bogus = subprocess.run([action, "service", "Bogus", good], env=env, capture_output=True, text=True, timeout=60)
    check(bogus.returncode != 0 and "no service Bogus" in bogus.stderr, "an unknown service is named: " + bogus.stderr)
    services = re.findall(r'<method name="(\w+)">',
                          xml.split('<interface name="%s">' % SERVICES, 1)[1].split("</interface>", 1)[0])
    listed = subprocess.run([action, "service", "--help"], env=env, capture_output=True, text=True,
                            timeout=60).stdout.split("services:", 1)[1].split()
    check(sorted(listed) == sorted(services), "the services ordalith-action names are the program's: %s" % listed)
    # The batch named must be there.
    before = state()
    run = subprocess.run([action, "quick-convert", "--in-folder", folder, "--batch", "/nothere.batch", good], env=env,
                         capture_output=True, text=True, timeout=60)
    check(run.returncode != 0 and "/nothere.batch" in run.stderr and state() == before,
          "quick-convert with a missing batch fails: %d %r" % (run.returncode, run.stderr))

    # Every command-line mode with each kind as its source.
    program = os.path.join(BIN, "ordalith")
    modes = {"-convert": lambda v: ["-convert", v, "-to", os.path.join(folder, "result.jpg")],
             "-export_metadata": lambda v: ["-export_metadata", v, "-to", os.path.join(folder, "result.xmp")],
             "-export_metadata_to_console": lambda v: ["-export_metadata_to_console", v],
             "-write_xmp": lambda v: ["-write_xmp", v, "-to", good],
             "-multiscale": lambda v: ["-multiscale", v, folder, batch]}
    for mode, arguments in modes.items():
        for kind, value in kinds():
            before = state()
            started = time.time()
            run = subprocess.run([program, *arguments(value)], env=env, capture_output=True, text=True, timeout=60)
            took = time.time() - started
            ok = run.returncode != 0 and value in run.stderr and took < 5 and state() == before
            check(ok, "ordalith %s %s: %d %r in %.1f s" % (mode, kind, run.returncode, run.stderr[-300:], took))
            count("command-line modes x path kinds", ok)
    check(answers(), "the program answers after the sweep")
finally:
    bus_support.end_program(app)

count.report()
bus_support.finish(check, work)
