"""The eleven workflow actions of ordalith-action through the real program on a session
bus of their own: with no options, with each option out of range and with a value that
works, on camera-style names (.JPG, .JPEG).

Run as: dbus-run-session -- python3 action_check.py BIN_DIR
Verdicts come from the files (their bytes, Pillow, ImageMagick, jpegtran and ExifTool)
and from what the action printed, which must be exactly the files that were written.
"""
import fcntl
import hashlib
import json
import os
import shutil
import subprocess
import sys
import threading
import time

from PIL import Image, ImageChops

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import bus_support  # noqa: E402
from bus_support import NAME  # noqa: E402

BIN = sys.argv[1]
work, env = bus_support.private_home("od-actions-")
# A wrong answer ends the run at once, naming its row: the rows after it take most of a minute.
check = bus_support.Checks(at_once=True)
serial = [0]


def sha(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def photo(name, quality=92):
    """A fresh asymmetric JPEG (a colour ramp with a mark in one corner) in a folder of
    its own, so that anything an action writes beside it is seen."""
    serial[0] += 1
    folder = os.path.join(work, "case%d" % serial[0])
    os.makedirs(folder)
    path = os.path.join(folder, name)
    im = Image.new("RGB", (64, 48))
    im.putdata([((x * 4) % 256, (y * 5) % 256, 128) if x > 8 or y > 8 else (255, 255, 0)
                for y in range(48) for x in range(64)])
    im.save(path, "JPEG", quality=quality)
    return path


def snapshot(folder):
    return {name: sha(os.path.join(folder, name)) for name in sorted(os.listdir(folder))}


def action(*args):
    return subprocess.run([os.path.join(BIN, "ordalith-action"), *args], env=env, cwd=work,
                          capture_output=True, text=True, timeout=300)


def written(folder, before):
    """The files of the folder that are new or whose bytes changed."""
    after = snapshot(folder)
    return sorted(os.path.join(folder, n) for n, h in after.items() if before.get(n) != h)


def metadata(path):
    out = subprocess.run(["exiftool", "-a", "-G1", "-j", "-IPTC:All", "-XMP:All", path],
                         capture_output=True, text=True, check=True)
    found = json.loads(out.stdout)[0]
    found.pop("SourceFile", None)
    return found


def grey(path):
    with Image.open(path) as im:
        return all(max(c) - min(c) <= 3 for _, c in im.convert("RGB").getcolors(1 << 16))


def jpeg_quality(path):
    return int(subprocess.run(["identify", "-format", "%Q", path], capture_output=True, text=True,
                              check=True).stdout)


def turned_like_jpegtran(path, original):
    reference = os.path.join(work, "reference.jpg")
    subprocess.run(["jpegtran", "-rotate", "90", "-outfile", reference, original], check=True)
    with Image.open(path) as a, Image.open(reference) as b:
        return a.size == b.size and ImageChops.difference(a.convert("RGB"), b.convert("RGB")).getbbox() is None


def read_only_bind_possible():
    """Whether a mount namespace of this user may bind a folder over itself read-only and
    mount a small file system of its own."""
    probe = os.path.join(work, "probe")
    os.makedirs(probe)
    try:
        return subprocess.run(["unshare", "-rm", "sh", "-c", 'mount --bind "$1" "$1" && mount -o remount,bind,ro "$1" '
                               '&& mount -t tmpfs -o size=128k tmpfs "$1"', "sh", probe], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                              timeout=30).returncode == 0
    except (OSError, subprocess.TimeoutExpired):
        return False


# The program runs in a mount namespace of its own in which the folder "locked" is
# read-only (root writes anywhere else): what it writes there fails as a user's would.
# The folder stays writable out here, where the checks make and judge its photo.
# In the same namespace the folder "full" is a small file system of its own, filled up
# past a photo: a write there meets a full disk. It is seen from in there only.
locked = os.path.join(work, "locked")
os.makedirs(locked)
full = os.path.join(work, "full")
os.makedirs(full)
full_photo = photo("DSC_0010.JPG")
under = []
if read_only_bind_possible():
    under = ["unshare", "-rm", "sh", "-c",
             'mount --bind "$1" "$1" && mount -o remount,bind,ro "$1" && mount -t tmpfs -o size=128k tmpfs "$2" '
             '&& cp "$3" "$2/" && { dd if=/dev/zero of="$2/filler" bs=1k 2>/dev/null; true; } && shift 3 && exec "$@"',
             "sh", locked, full, full_photo]
else:
    print("no read-only bind mount in a user namespace here: the read-only folder is not met")
app = subprocess.Popen([*under, os.path.join(BIN, "ordalith"), "-ODShowFirstStepsDialog", "NO",
                        "-ODShowBrowserPhotoServiceNote", "NO"], env=env, cwd=work,
                       stdout=open(os.path.join(work, "app.log"), "wb"), stderr=subprocess.STDOUT)
try:
    subprocess.run(["gdbus", "wait", "--session", "--timeout", "120", NAME], env=env, check=True)
    listed = action("recaster", "--list")
    png_format = next(int(line.split("\t")[0]) for line in listed.stdout.splitlines() if "PNG" in line.split("\t")[1])
    # recaster into a TIFF of a photo whose EXIF holds RATIONAL fields (its resolutions,
    # an exposure and aperture, a GPS position): each reads the same in ExifTool in the
    # TIFF as in the photo.
    tiff_format = next(int(line.split("\t")[0]) for line in listed.stdout.splitlines() if line.split("\t")[1] == "TIFF")
    serial[0] += 1
    folder = os.path.join(work, "case%d" % serial[0])
    os.makedirs(folder)
    path = os.path.join(folder, "fields.jpg")
    subprocess.run(["convert", "-size", "48x32", "gradient:red-blue", "-density", "300", "-units", "PixelsPerInch",
                    path], check=True)
    subprocess.run(["exiftool", "-q", "-overwrite_original", "-IFD0:Artist=Ann", "-ExifIFD:ExposureTime=1/250",
                    "-ExifIFD:FNumber=5.6", "-ExifIFD:FocalLength=35", "-GPS:GPSLatitude=47.0707",
                    "-GPS:GPSLatitudeRef=N", "-GPS:GPSLongitude=15.4395", "-GPS:GPSLongitudeRef=E", path], check=True)
    rationals = ["XResolution", "YResolution", "ExposureTime", "FNumber", "FocalLength", "GPSLatitude", "GPSLongitude",
                 "Artist"]

    def read_fields(path):
        out = subprocess.run(["exiftool", "-j", "-n", *("-" + name for name in rationals), path], capture_output=True,
                             text=True, check=True)
        return {k: v for k, v in json.loads(out.stdout)[0].items() if k != "SourceFile"}
    held_fields = read_fields(path)
    r = action("recaster", "--format", str(tiff_format), path)
    made = r.stdout.strip()
    now_fields = read_fields(made) if made.lower().endswith((".tif", ".tiff")) and os.path.exists(made) else {}
    check(r.returncode == 0 and len(held_fields) == len(rationals) and now_fields == held_fields,
          "recaster into a TIFF keeps the photo's RATIONAL fields: %d %r %r, %r became %r" % (
              r.returncode, r.stdout, r.stderr, held_fields, now_fields))
    # Written back over itself, an RGB file that holds more than its writer would write
    # (16 bits a sample, layers) is refused naming what would be lost, and stays byte for
    # byte.
    for what, make, changing in [
            ("a 16-bit PSD", ["convert", "-size", "40x30", "gradient:red-blue", "-depth", "16"],
             ["tonetune", "--contrast", "150"]),
            ("a layered PSD", ["convert", "-size", "40x30", "xc:white", "(", "-size", "40x30", "xc:cyan", ")", "(",
                               "-size", "20x15", "xc:magenta", ")"], ["bordertrim", "--left", "-3"])]:
        serial[0] += 1
        folder = os.path.join(work, "case%d" % serial[0])
        os.makedirs(folder)
        path = os.path.join(folder, "held.psd")
        subprocess.run([*make, path], check=True)
        before = snapshot(folder)
        r = action(*changing, path)
        check(r.returncode == 1 and "without losing" in r.stderr and r.stdout == "" and snapshot(folder) == before,
              "%s on %s: %d %r %r, the file kept %s (now %r)" % (
                  changing[0], what, r.returncode, r.stdout, r.stderr, snapshot(folder) == before,
                  subprocess.run(["identify", path], capture_output=True, text=True).stdout))

    # The program's own files are replaced at their name, never written through into
    # another name of the same file: the preferences given a second name by a hard link
    # (a backup kept that way), a change the program records leaves that name's bytes as
    # they were while the preferences themselves are written anew.
    preferences = os.path.join(env["XDG_CONFIG_HOME"], "Ordalith", "com.quenbright.ordalith9.plist")
    deadline = time.monotonic() + 10
    while not os.path.exists(preferences) and time.monotonic() < deadline:
        time.sleep(0.05)
    second_name = os.path.join(work, "preferences-backup.plist")
    os.link(preferences, second_name)
    kept = sha(second_name)
    r = action("tonetune", "--contrast", "137", photo("record.jpg"))
    deadline = time.monotonic() + 10
    while sha(preferences) == kept and time.monotonic() < deadline:
        time.sleep(0.05)
    check(r.returncode == 0 and sha(preferences) != kept and sha(second_name) == kept,
          "the preferences written through a hard link: %d %r, written anew %s, the other name kept %s" % (
              r.returncode, r.stderr, sha(preferences) != kept, sha(second_name) == kept))
    if under:
        inside = ["nsenter", "--preserve-credentials", "-U", "-m", "-t", str(app.pid)]
        on_full = os.path.join(full, os.path.basename(full_photo))
        held = subprocess.run([*inside, "sha256sum", on_full], capture_output=True, text=True).stdout
        # bitfold over two files, one it has nothing to do to and one whose write meets
        # the full disk, while another program keeps touching the first one's attributes
        # (its change time moves, its bytes do not): the run fails and lists neither.
        serial[0] += 1
        folder = os.path.join(work, "case%d" % serial[0])
        os.makedirs(folder)
        untouched = os.path.join(folder, "rgb16.tif")
        subprocess.run(["convert", "-size", "40x30", "gradient:red-blue", "-depth", "16", untouched], check=True)
        kept = sha(untouched)
        stop = threading.Event()

        def touch_attributes():
            while not stop.is_set():
                os.chmod(untouched, 0o644)
                time.sleep(0.002)

        toucher = threading.Thread(target=touch_attributes)
        toucher.start()
        try:
            r = subprocess.run([*inside, os.path.join(BIN, "ordalith-action"), "bitfold", "--depth", "64", untouched,
                                on_full], env=env, cwd=work, capture_output=True, text=True, timeout=300)
        finally:
            stop.set()
            toucher.join()
        after = subprocess.run([*inside, "sha256sum", on_full], capture_output=True, text=True).stdout
        check(r.returncode == 1 and on_full in r.stderr and " is full" in r.stderr and r.stdout == "" and after == held
              and sha(untouched) == kept,
              "bitfold on a full disk beside a file whose attributes another program touches: %d, listed as written "
              "%r, %r" % (r.returncode, r.stdout, r.stderr))

    # With no options, an action leaves the picture as it is (recaster, bitfold, opacifier
    # and netpolish have nothing to go by and refuse, naming the option), except
    # quarterturn, whose turn is a quarter; thumbmaker makes the desktop's thumbnail and
    # leaves the file.
    needed = {"recaster": "--format", "bitfold": "--depth", "opacifier": "--kind", "netpolish": "--quality"}
    no_options = {
        "stampcaption": 0, "recaster": 2, "quarterturn": 0, "bitfold": 2, "opacifier": 2, "tonetune": 0,
        # husker has nothing to remove from a plain photo: the file is named as left as it
        # was, with the status of a file left unchanged.
        "lumacurve": 0, "netpolish": 2, "thumbmaker": 0, "husker": 3, "bordertrim": 0,
    }
    for name, status in no_options.items():
        path = photo("DSC_0001.JPG")
        folder, original = os.path.dirname(path), path + ".orig"
        before = snapshot(folder)
        subprocess.run(["cp", path, original], check=True)
        r = action(name, path)
        printed = r.stdout.split("\n")[:-1]
        what = "%s with no options: %d %r %r" % (name, r.returncode, r.stdout, r.stderr)
        check(r.returncode == status and (name not in needed or needed[name] in r.stderr), what)
        if name == "quarterturn":
            check(turned_like_jpegtran(path, original) and printed == [path], what)
        else:
            check(written(folder, before) == [original] and printed == ([path] if name == "thumbmaker" else []),
                  what + " (file rewritten or a path printed)")

    # Each option beyond its range, or not a number: exit 2 naming the option, nothing
    # written, nothing printed. An option the action would not apply is refused too.
    refused = [
        ("recaster", "--format", "1"), ("recaster", "--format", "99999"), ("recaster", "--format", "png"),
        ("quarterturn", "--direction", "3"), ("quarterturn", "--direction", "-1"),
        ("bitfold", "--depth", "7"), ("bitfold", "--depth", "0"), ("bitfold", "--depth", "2147483648"),
        ("opacifier", "--kind", "4"), ("opacifier", "--kind", "-1"),
        ("tonetune", "--contrast", "201"), ("tonetune", "--contrast", "-1"), ("tonetune", "--hue", "44"),
        ("tonetune", "--saturation", "100000"), ("tonetune", "--hue", "1.5"),
        ("lumacurve", "--gamma", "0"), ("lumacurve", "--gamma", "nan"), ("lumacurve", "--gamma", "3.5"),
        ("netpolish", "--quality", "0"), ("netpolish", "--quality", "101"),
        ("bordertrim", "--red", "256"), ("bordertrim", "--left", "2147483648"),
        ("thumbmaker", "--quality", "50"), ("husker", "--depth", "8"), ("stampcaption", "--contrast", "50"),
        # An empty value is none.
        ("bitfold", "--depth", ""), ("opacifier", "--kind", ""), ("netpolish", "--quality", ""),
        ("quarterturn", "--direction", ""), ("lumacurve", "--gamma", ""), ("recaster", "--format", ""),
    ]
    # The program stores no gamma in a file: asking to change the file's own gamma is
    # refused, even beside a gamma that works.
    refused += [("lumacurve", "--modify-file-gamma", None), ("lumacurve", "--modify-file-gamma", "--gamma 1.5")]
    for name, option, value in refused:
        path = photo("p.jpeg")
        folder = os.path.dirname(path)
        before = snapshot(folder)
        r = action(name, option, *(value.split(" ") if value is not None else []), path)
        check(r.returncode == 2 and option in r.stderr and r.stdout == "" and snapshot(folder) == before,
              "%s %s %s refused: %d %r %r" % (name, option, value, r.returncode, r.stdout, r.stderr))

    # A value that works, on upper-case and long extensions: the right result, and the
    # printed paths are the files written.
    def judged(name, args, filename, verdict):
        path = photo(filename)
        folder = os.path.dirname(path)
        original = os.path.join(work, "original-%d.jpg" % serial[0])
        subprocess.run(["cp", path, original], check=True)
        before = snapshot(folder)
        r = action(name, *args, path)
        changed = written(folder, before)
        printed = sorted(r.stdout.split("\n")[:-1])
        ok = r.returncode == 0 and printed == changed and changed and verdict(path, original, changed)
        check(ok, "%s %s on %s: %d printed %r wrote %r %r" % (name, args, filename, r.returncode, printed,
                                                            changed, r.stderr))

    def size_of(path):
        with Image.open(path) as im:
            return im.size

    judged("quarterturn", ["--direction", "0"], "DSC_0002.JPG", lambda p, o, c: turned_like_jpegtran(p, o))
    judged("quarterturn", [], "IMG_7.JPEG", lambda p, o, c: turned_like_jpegtran(p, o))
    judged("tonetune", ["--saturation", "0"], "t.JPEG", lambda p, o, c: c == [p] and grey(p))
    judged("lumacurve", ["--gamma", "2.0"], "g.JPG",
           lambda p, o, c: Image.open(p).convert("L").getpixel((40, 30)) > Image.open(o).convert("L").getpixel((40, 30)) + 20)
    judged("bordertrim", ["--left", "5", "--red", "255"], "b.JPG",
           lambda p, o, c: size_of(p) == (69, 48) and Image.open(p).convert("RGB").getpixel((1, 30))[0] > 240)
    judged("bitfold", ["--depth", "8"], "d.JPG", lambda p, o, c: c == [p] and Image.open(p).mode == "L")
    judged("bitfold", ["--depth", "64"], "e.JPG",
           lambda p, o, c: c == [os.path.splitext(p)[0] + ".tiff"] and sha(p) == sha(o))
    judged("opacifier", ["--kind", "0"], "o.JPG",
           lambda p, o, c: c == [os.path.splitext(p)[0] + ".png"] and Image.open(c[0]).mode == "RGBA")
    judged("recaster", ["--format", str(png_format)], "r.JPG",
           lambda p, o, c: len(c) == 1 and c[0].endswith(".png") and Image.open(c[0]).format == "PNG" and sha(p) == sha(o))
    # netpolish: a copy at the quality asked for, beside the untouched source.
    judged("netpolish", ["--quality", "50"], "n.JPG",
           lambda p, o, c: c == [os.path.join(os.path.dirname(p), "n 1.JPG")] and jpeg_quality(c[0]) == 50
           and sha(p) == sha(o))
    # A CMYK TIFF or JPEG (with its own profile and EXIF) keeps its plates: bordertrim cuts
    # them (or sets them into the new margins) as they are, profile and EXIF kept; the
    # changes the program makes only on the RGB rendering fail naming the file and leave
    # it byte for byte, rather than writing plates made again from that rendering.
    import numpy as np
    y, x = np.mgrid[0:48, 0:64]
    ink = np.dstack([(x * 4) % 256, (y * 5) % 256, ((x + y) * 2) % 256, (x * y // 12) % 256]).astype(np.uint8)
    with open("/usr/share/color/icc/ghostscript/ps_cmyk.icc", "rb") as f:
        cmyk_icc = f.read()
    exif = Image.Exif()
    exif[0x013B] = "Ann Author"
    # (options, the source's plates expected in the written ones as a slice of the new
    # picture and one of the source, None for a refusal)
    cmyk_cases = [
        (["--left", "-5", "--top", "-3", "--bottom", "-4"], (np.s_[:, :], np.s_[3:44, 5:])),
        (["--left", "4", "--red", "255"], (np.s_[:, 4:], np.s_[:, :])),
        (["--contrast", "150"], None), (["--gamma", "1.5"], None),
    ]
    for extension, tolerance, options in (("tif", 0, {}), ("jpg", 2, {"quality": 100, "subsampling": 0})):
        for args, where in cmyk_cases:
            name = "bordertrim" if where else "tonetune" if args[0] == "--contrast" else "lumacurve"
            serial[0] += 1
            folder = os.path.join(work, "case%d" % serial[0])
            os.makedirs(folder)
            path = os.path.join(folder, "ink." + extension)
            Image.fromarray(ink, "CMYK").save(path, icc_profile=cmyk_icc, exif=exif.tobytes(), **options)
            with Image.open(path) as im:
                source = np.asarray(im, dtype=int)
            before = snapshot(folder)
            r = action(name, *args, path)
            what = "%s %s on a CMYK %s: %d %r %r" % (name, args, extension, r.returncode, r.stdout, r.stderr)
            if where is None:
                check(r.returncode == 1 and path in r.stderr and "CMYK" in r.stderr and r.stdout == ""
                      and snapshot(folder) == before, what)
                continue
            with Image.open(path) as out:
                plates = np.asarray(out, dtype=int)
                worst = int(abs(plates[where[0]] - source[where[1]]).max()) if out.mode == "CMYK" else -1
                kept = out.info.get("icc_profile") == cmyk_icc and out.getexif().get(0x013B) == "Ann Author"
                check(r.returncode == 0 and r.stdout == path + "\n" and out.mode == "CMYK" and 0 <= worst <= tolerance
                      and kept, what + " (%s, plates off by %d, profile and EXIF kept %s)" % (out.mode, worst, kept))

    # Written back over itself, a CMYK file keeps what it held (colour model, bits, alpha,
    # layers), or the action fails naming the file and leaves it byte for byte; a depth
    # asked for may change the bits, and a picture already at that depth is not written.
    # "kept": must succeed and keep; "refused": must fail; "same": success, file untouched.
    def holdings(path):
        out = subprocess.run(["identify", "-format", "%[colorspace] %z %[channels]|", path],
                             capture_output=True, text=True, check=True).stdout
        return out.split("|")[:-1]

    ink_tif = os.path.join(work, "ink.tif")
    subprocess.run(["convert", "-size", "80x60", "gradient:red-blue", "-colorspace", "CMYK", "-depth", "8",
                    "-compress", "LZW", ink_tif], check=True)
    layered = ["-size", "400x300", "xc:white", "-colorspace", "CMYK", "(", "-size", "400x300", "xc:cyan",
               "-colorspace", "CMYK", ")", "(", "-size", "200x150", "xc:magenta", "-colorspace", "CMYK", ")"]
    variants = {
        "8-bit TIFF": (["-compress", "LZW"], "tif"),
        "JPEG": (["-quality", "95"], "jpg"),
        "16-bit TIFF": (["-depth", "16"], "tif"),
        "alpha TIFF": (["-alpha", "set", "-channel", "A", "-evaluate", "set", "80%"], "tif"),
        "16-bit PSD": (["-depth", "16"], "psd"),
        "layered PSD": (None, "psd"),
        "8-bit BigTIFF": ([], "tif"),
        "16-bit BigTIFF": (["-depth", "16"], "tif"),
    }
    # A BigTIFF is written through ImageMagick's TIFF64 coder.
    coder = {"8-bit BigTIFF": "TIFF64:", "16-bit BigTIFF": "TIFF64:"}
    trim, grow = ("bordertrim", "--left", "-3", "--top", "-2"), ("bordertrim", "--left", "4", "--red", "255")
    tone, luma = ("tonetune", "--contrast", "150"), ("lumacurve", "--gamma", "1.5")
    to32, to64 = ("bitfold", "--depth", "32"), ("bitfold", "--depth", "64")
    # The source's part that a kept result must hold sample for sample (alpha too).
    source_part = {trim: (["-chop", "3x2"], []), grow: ([], ["-crop", "80x60+4+0", "+repage"])}

    def same_samples(path, source, cut_source, cut_result):
        a, b = os.path.join(work, "a.tif"), os.path.join(work, "b.tif")
        subprocess.run(["convert", source, *cut_source, b], check=True)
        subprocess.run(["convert", path, *cut_result, a], check=True)
        r = subprocess.run(["compare", "-metric", "AE", a, b, "null:"], capture_output=True, text=True)
        return r.stderr.strip() == "0"

    table = [
        ("8-bit TIFF", trim, "kept"), ("8-bit TIFF", to32, "same"), ("JPEG", to32, "same"),
        ("16-bit TIFF", trim, "kept"), ("16-bit TIFF", grow, "kept"), ("16-bit TIFF", tone, "refused"),
        ("16-bit TIFF", to64, "same"),
        ("alpha TIFF", trim, "kept"), ("alpha TIFF", grow, "kept"), ("alpha TIFF", luma, "refused"),
        ("16-bit PSD", trim, "refused"), ("16-bit PSD", tone, "refused"), ("16-bit PSD", luma, "refused"),
        ("16-bit PSD", to32, "refused"),
        ("layered PSD", trim, "refused"), ("layered PSD", to32, "same"),
        # A CMYK BigTIFF is read as its RGB rendering: every change is refused.
        ("8-bit BigTIFF", tone, "refused"), ("8-bit BigTIFF", luma, "refused"), ("8-bit BigTIFF", grow, "refused"),
        ("16-bit BigTIFF", tone, "refused"), ("16-bit BigTIFF", trim, "refused"),
    ]
    for variant, (name, *args), expected in table:
        serial[0] += 1
        folder = os.path.join(work, "case%d" % serial[0])
        os.makedirs(folder)
        options, extension = variants[variant]
        path = os.path.join(folder, "plates." + extension)
        target = coder.get(variant, "") + path
        make = ["convert", *layered, "-depth", "8", path] if options is None else ["convert", ink_tif, *options, target]
        subprocess.run(make, check=True)
        held, before = holdings(path), snapshot(folder)
        original = os.path.join(work, "original." + extension)
        shutil.copyfile(path, original)
        r = action(name, *args, path)
        after = holdings(path) if os.path.exists(path) else []
        what = "%s %s on a CMYK %s: %d %r %r, %s became %s" % (name, args, variant, r.returncode, r.stdout,
                                                                r.stderr, held, after)
        if expected == "refused":
            check(r.returncode == 1 and path in r.stderr and r.stdout == "" and snapshot(folder) == before, what)
        elif expected == "same":
            check(r.returncode == 3 and path in r.stderr and r.stdout == "" and snapshot(folder) == before, what)
        else:
            check(r.returncode == 0 and r.stdout == path + "\n" and snapshot(folder) != before and after == held
                  and same_samples(path, original, *source_part[(name, *args)]), what)

    # bitfold at the depth a picture already has writes nothing, neither over it nor beside,
    # and says so naming the file, with the status of a file left unchanged.
    for make, depth, filename in [(["-colorspace", "Gray", "-depth", "16"], "16", "grey16.tif"),
                                  (["-depth", "16"], "64", "rgb16.tif"),
                                  (["-alpha", "set", "-channel", "A", "-evaluate", "set", "60%", "-depth", "16"], "64",
                                   "rgba16.tif"),
                                  (["-depth", "16"], "64", "rgb16.png")]:
        serial[0] += 1
        folder = os.path.join(work, "case%d" % serial[0])
        os.makedirs(folder)
        path = os.path.join(folder, filename)
        subprocess.run(["convert", "-size", "40x30", "gradient:red-blue", *make, path], check=True)
        before = snapshot(folder)
        r = action("bitfold", "--depth", depth, path)
        check(r.returncode == 3 and path in r.stderr and r.stdout == "" and snapshot(folder) == before,
              "bitfold --depth %s on %s: %d %r %r, the folder %s" % (depth, filename, r.returncode, r.stdout, r.stderr,
                                                                      sorted(os.listdir(folder))))

    # A float grey TIFF is at no integer depth: 16 bits of grey are written beside it.
    serial[0] += 1
    folder = os.path.join(work, "case%d" % serial[0])
    os.makedirs(folder)
    path = os.path.join(folder, "float.tif")
    subprocess.run(["/usr/bin/python3", "-c", "import sys, numpy, tifffile; tifffile.imwrite(sys.argv[1], "
                    "numpy.linspace(0, 1, 30 * 40, dtype='float32').reshape(30, 40), photometric='minisblack')",
                    path], check=True)
    before = sha(path)
    r = action("bitfold", "--depth", "16", path)
    beside = [os.path.join(folder, n) for n in os.listdir(folder) if n != "float.tif"]
    check(r.returncode == 0 and sha(path) == before and len(beside) == 1 and r.stdout == beside[0] + "\n"
          and holdings(beside[0]) == ["Gray 16 gray"],
          "bitfold --depth 16 on a float grey TIFF: %d %r %r, wrote %s" %
          (r.returncode, r.stdout, r.stderr, [(w, holdings(w)) for w in beside]))

    # opacifier's removal on a picture without alpha has nothing to do: nothing printed,
    # the file named as left as it was.
    path = photo("plain.JPG")
    before = sha(path)
    r = action("opacifier", "--kind", "1", path)
    check(r.returncode == 3 and path in r.stderr and r.stdout == "" and sha(path) == before,
          "opacifier 1 without alpha: %d %r %r" % (r.returncode, r.stdout, r.stderr))
    # Every action of the table, on a photo it has nothing to change in: the photo is named
    # as left as it was and the run ends with status 3, as ordalith-action --help says. An
    # action that writes whatever it is sent for (or refuses) has no such case: None.
    action_help = subprocess.run([os.path.join(BIN, "ordalith-action"), "--help"], env=env, capture_output=True,
                            text=True, timeout=60).stdout
    help_actions = action_help.split("actions:", 1)[1].split("\n", 1)[0].split()
    table_actions = [a for a in help_actions if a not in ("quick-convert", "rename", "service")]
    UNCHANGED = {
        "husker": [],                       # a plain photo holds no resource fork
        "bitfold": ["--depth", "32"],       # a colour JPEG is at 32 bits already
        "opacifier": ["--kind", "1"],       # no alpha to remove
        "tonetune": ["--contrast", "100"],  # values that change nothing
        "lumacurve": ["--gamma", "1.0"],
        "bordertrim": ["--left", "0"],
        "stampcaption": None, "recaster": None, "quarterturn": None, "netpolish": None, "thumbmaker": None,
    }
    check("3 an action left a file" in action_help, "--help names the status of a file left unchanged: %r" % action_help)
    check(sorted(UNCHANGED) == sorted(table_actions), "every action of the table has its row: %s" % table_actions)
    for name in table_actions:
        if UNCHANGED.get(name) is None:
            continue
        path = photo("left.JPG")
        before = sha(path)
        r = action(name, *UNCHANGED[name], path)
        check(r.returncode == 3 and path in r.stderr and r.stdout == "" and sha(path) == before,
              "%s on a photo it has nothing to change in: %d %r %r" % (name, r.returncode, r.stdout, r.stderr))
    # thumbmaker prints the pictures it made a thumbnail of.
    path = photo("th.JPG")
    r = action("thumbmaker", path)
    thumb = os.path.join(env["XDG_CACHE_HOME"], "thumbnails", "large",
                         hashlib.md5(("file://" + path).encode()).hexdigest() + ".png")
    check(r.returncode == 0 and r.stdout == path + "\n" and os.path.exists(thumb), "thumbmaker: %r %r" % (r.stdout, r.stderr))
    # A link planted at a thumbnail's name in the cache is replaced by the thumbnail: the
    # photo it leads to stays byte for byte.
    path, other = photo("linked.JPG"), photo("other.JPG")
    other_before = sha(other)
    planted = []
    for size in ("normal", "large"):
        at = os.path.join(env["XDG_CACHE_HOME"], "thumbnails", size,
                          hashlib.md5(("file://" + path).encode()).hexdigest() + ".png")
        os.makedirs(os.path.dirname(at), exist_ok=True)
        os.symlink(other, at)
        planted.append(at)
    r = action("thumbmaker", path)
    check(r.returncode == 0 and sha(other) == other_before and all(os.path.isfile(at) and not os.path.islink(at)
                                                                   for at in planted),
          "thumbmaker over links planted in the thumbnail cache: %d %r, the photo they led to %s" % (
              r.returncode, r.stderr, "kept" if sha(other) == other_before else "overwritten"))

    # stampcaption changes the caption only: every other IPTC dataset and XMP property
    # stays, 1,200 keywords among them.
    path = photo("s.JPG")
    keywords = ["word%04d" % i for i in range(1200)]
    with open(os.path.join(work, "tags.args"), "w") as f:
        f.write("-overwrite_original\n-IPTC:CodedCharacterSet=UTF8\n")
        f.write("".join("-IPTC:Keywords=%s\n" % k for k in keywords))
        f.write("-IPTC:By-line=Ann Author\n-IPTC:City=Lyon\n-IPTC:CopyrightNotice=(c) Ann\n")
        f.write("-IPTC:ObjectName=Old title\n")
        f.write("".join("-XMP-dc:Subject=%s\n" % k for k in keywords))
        f.write("-XMP-dc:Rights=(c) Ann\n-XMP-dc:Title=Old title\n-XMP-photoshop:City=Lyon\n")
    subprocess.run(["exiftool", "-@", os.path.join(work, "tags.args"), path], check=True, capture_output=True)
    before = metadata(path)
    r = action("stampcaption", "--caption", "A caption", path)
    after = metadata(path)
    # The caption, its XMP mirror, and the stamps each writer puts on its own record.
    mirrors = {"IPTC:Caption-Abstract", "XMP-dc:Description", "XMP-x:XMPToolkit", "IPTC:EnvelopeRecordVersion",
               "IPTC:ApplicationRecordVersion"}
    lost = {k: (v, after.get(k)) for k, v in before.items() if k not in mirrors and after.get(k) != v}
    check(r.returncode == 0 and r.stdout == path + "\n" and after.get("IPTC:Caption-Abstract") == "A caption"
          and not lost, "stampcaption keeps the other fields: %d %r lost %s" % (r.returncode, r.stderr,
                                                                              {k: str(v)[:80] for k, v in lost.items()}))
    check(len(after.get("IPTC:Keywords", [])) == 1200, "1,200 keywords kept: %d" % len(after.get("IPTC:Keywords", [])))

    # recaster into every format its menu lists, one row a format from --list: it exits
    # 0 and prints exactly the files it wrote, each non-empty and named after the photo
    # with a separator ("r.png", "r_16x16.png"); nothing else is left beside them. A
    # file's "._" companion holds its resource fork and counts as part of it.
    menu = [line.split("\t", 1) for line in listed.stdout.splitlines()]
    check(len(menu) > 50, "recaster --list: %r" % listed.stdout[:200])
    for index, title in menu:
        path = photo("r.jpg")
        folder = os.path.dirname(path)
        before = snapshot(folder)
        r = action("recaster", "--format", index, path)
        printed = sorted(r.stdout.split("\n")[:-1])
        made = written(folder, before)
        companions = [os.path.join(folder, "._" + os.path.basename(p)) for p in printed]
        own = sorted(set(made) - set(companions))
        named = all(os.path.basename(p).startswith(("r.", "r_", "r ")) for p in own)
        whole = all(os.path.getsize(p) > 0 for p in own)
        check(r.returncode == 0 and printed and printed == own and named and whole,
              "recaster --format %s (%s): %d printed %r wrote %r %r" % (index, title, r.returncode,
                                                                     [os.path.basename(p) for p in printed],
                                                                     [os.path.basename(p) for p in made],
                                                                     r.stderr.strip()))

    # Every action that decodes the picture, over one its reader reads only in part (a
    # JPEG cut inside its scan, a PNG whose pixel data fails its checksum): a failing
    # status naming the file, nothing printed, the folder byte for byte (the original is
    # never rewritten from a misread). The actions come from the usage; those that do not
    # decode the pixels are named.
    names = action().stderr.split("actions:", 1)[1].split("\n", 1)[0].split()
    undecoded = {"quarterturn", "husker", "stampcaption", "thumbmaker", "quick-convert", "rename", "service"}
    changing = {"recaster": ["--format", str(png_format)], "bitfold": ["--depth", "8"], "opacifier": ["--kind", "0"],
                "tonetune": ["--contrast", "110"], "lumacurve": ["--gamma", "1.5"], "netpolish": ["--quality", "50"],
                "bordertrim": ["--left", "2"]}
    for name in names:
        check(name in undecoded or name in changing, "%s has a row of the damaged-picture sweep" % name)
    tried = failing = 0
    for damage in ("cut jpeg", "png checksum"):
        for name, options in sorted(changing.items()):
            path = photo("DSC_0002.JPG")
            if damage == "cut jpeg":
                with open(path, "rb") as f:
                    data = f.read()
                with open(path, "wb") as f:
                    f.write(data[:len(data) * 2 // 3])
            else:
                png = path[:-4] + ".png"
                Image.open(path).save(png)
                os.remove(path)
                path = png
                with open(path, "rb") as f:
                    data = bytearray(f.read())
                at = data.index(b"IDAT") + 20
                data[at] ^= 0x55
                with open(path, "wb") as f:
                    f.write(bytes(data))
            folder = os.path.dirname(path)
            before = snapshot(folder)
            r = action(name, *options, path)
            ok = r.returncode != 0 and path in r.stderr and r.stdout == "" and snapshot(folder) == before
            check(ok, "%s over a %s: %d %r %r" % (name, damage, r.returncode, r.stdout, r.stderr))
            tried += 1
            failing += 0 if ok else 1
    print("actions x damaged pictures: %d tried, %d failing" % (tried, failing))

    # One call over many files names every file it left, each with its own reason in
    # words (never a bare error number), and prints exactly the files it wrote: a TIFF in
    # the YCbCr colour model and a PAM (a format with no writer) are left, the two RGB
    # TIFFs trimmed.
    folder = os.path.join(work, "many")
    os.makedirs(folder)
    with Image.open(photo("DSC_0004.JPG")) as im:
        rgb = im.convert("RGB")
    many = [os.path.join(folder, n) for n in ("a.tif", "b.tif", "c.pam", "d.tif")]
    rgb.convert("YCbCr").save(many[0])
    rgb.save(many[1])
    subprocess.run(["convert", many[1], many[2]], check=True)
    rgb.save(many[3])
    before = snapshot(folder)
    r = action("bordertrim", "--left", "2", *many)
    lines = r.stderr.splitlines()
    named = lambda path, reason: any(path in line and reason in line for line in lines)  # noqa: E731
    check(r.returncode == 1 and named(many[0], "YCbCr colour model") and named(many[2], "no writer")
          and "(error -" not in r.stderr and r.stdout.splitlines() == [many[1], many[3]]
          and written(folder, before) == [many[1], many[3]],
          "bordertrim over four files, two it cannot write back: %d %r %r" % (r.returncode, r.stdout, r.stderr))

    # A lossless turn that would cut the edge rows of a picture whose sides are no
    # multiple of its blocks is not made: the action fails naming the file, which stays
    # byte for byte.
    path = photo("odd.jpg")
    subprocess.run(["convert", "-size", "65x49", "plasma:", "-quality", "90", path], check=True)
    folder = os.path.dirname(path)
    before = snapshot(folder)
    r = action("quarterturn", "--direction", "0", path)
    check(r.returncode == 1 and path in r.stderr and r.stdout == "" and snapshot(folder) == before,
          "quarterturn of a 65 x 49 JPEG: %d %r %r" % (r.returncode, r.stdout, r.stderr))

    # RebuildExifPreview answers what it did: a PNG holds no EXIF preview, a cut JPEG is
    # not rebuilt from the part read, and neither file is touched.
    cut = photo("cut.jpg")
    with open(cut, "rb") as f:
        data = f.read()
    with open(cut, "wb") as f:
        f.write(data[:len(data) * 2 // 3])
    png = photo("p.jpg")[:-4] + ".png"
    Image.open(png[:-4] + ".jpg").save(png)
    for path in (cut, png):
        before = sha(path)
        _, error, text = bus_support.call(env, "RebuildExifPreview", "file://" + path)
        check(error != 0 and path in text and sha(path) == before,
              "RebuildExifPreview of %s: %d %r" % (os.path.basename(path), error, text))

    # A photo another program holds the edit lock of: an action that rewrites it in place
    # waits a few seconds at most and fails saying it is in use; the bus's methods that
    # write it wait for it off the program's main thread, which answers other calls
    # meanwhile, and end within the wait's bound naming the file. The photo stays byte for
    # byte. A lock let go within the bound lets the write go through.
    path = photo("held.jpg")
    # Shown sideways, so that the commands that turn a photo upright have a turn to make.
    subprocess.run(["exiftool", "-q", "-overwrite_original", "-n", "-IFD0:Orientation=6", path], check=True)
    # The other program's lock: an exclusive flock on a descriptor of this check's own,
    # let go when it is closed (a flock(1) child would leave it to its orphaned command).
    held = os.open(path, os.O_RDONLY)
    fcntl.flock(held, fcntl.LOCK_EX)
    try:
        before = sha(path)
        r = action("tonetune", "--saturation", "0", path)
        check(r.returncode == 1 and "in use by another program" in r.stderr and path in r.stderr
              and r.stdout == "" and sha(path) == before, "tonetune of a held file: %d %r %r" %
              (r.returncode, r.stdout, r.stderr))
        # The Services that turn or strip a photo run on the main thread, which never waits:
        # they fail at once naming the file.
        r = action("service", "RotateFileToExif", path)
        check(r.returncode == 1 and "in use by another program" in r.stderr and path in r.stderr
              and sha(path) == before, "RotateFileToExif of a held file: %d %r" % (r.returncode, r.stderr))
        # stampcaption's call waits in the program, once, and its answer names the file.
        started = time.monotonic()
        r = action("stampcaption", "--caption", "A caption", path)
        took = time.monotonic() - started
        check(r.returncode == 1 and "in use by another program" in r.stderr and path in r.stderr and took < 8
              and sha(path) == before, "stampcaption of a held file: %d %r in %.1f s" % (r.returncode, r.stderr, took))
        iptc = "['held caption'" + ", ''" * 21 + "]"
        for method, arguments in (("RebuildExifPreview", ["file://" + path]),
                                  ("Quarterturn", ["['file://%s']" % path, "90"]),
                                  ("QuarterturnByExif", ["['file://%s']" % path]),
                                  ("Husker", ["['file://%s']" % path]),
                                  ("SetFileIptc", ["file://" + path, iptc])):
            started = time.monotonic()
            waiting = subprocess.Popen(["gdbus", "call", "--session", "--dest", bus_support.NAME, "--object-path",
                                        bus_support.PATH, "--method", bus_support.NAME + "." + method, *arguments],
                                       env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
            time.sleep(0.5)
            # The main thread answers while the write waits.
            asked = time.monotonic()
            _, error, _ = bus_support.call(env, "Windows")
            answered = time.monotonic() - asked
            out, err = waiting.communicate(timeout=60)
            took = time.monotonic() - started
            check(error == 0 and answered < 1 and waiting.returncode == 0 and "in use by another program" in out
                  and path in out and 3 < took < 8 and sha(path) == before,
                  "%s of a held file: %r %r in %.1f s, another call answered in %.1f s" %
                  (method, out, err, took, answered))
    finally:
        os.close(held)
    # Held for a second only: the write waits for it and is done.
    held = os.open(path, os.O_RDONLY)
    fcntl.flock(held, fcntl.LOCK_EX)
    release = threading.Timer(1.0, os.close, [held])
    release.start()
    try:
        started = time.monotonic()
        _, error, text = bus_support.call(env, "SetFileIptc", "file://" + path, iptc)
        took = time.monotonic() - started
        caption = subprocess.run(["exiftool", "-s3", "-IPTC:Caption-Abstract", path], capture_output=True,
                                 text=True).stdout.strip()
        check(error == 0 and caption == "held caption" and 0.5 < took < 4,
              "SetFileIptc of a file held for 1 s: %d %r %r in %.1f s" % (error, text, caption, took))
    finally:
        release.join()

    # Every road that turns a JPEG, on a photo shown sideways (orientation 6) with and
    # without an EXIF thumbnail: a turn makes again the thumbnail that was there and adds
    # none; only the rebuild of the preview, which asks for one, makes it where none was.
    def thumbnail_directory(path):
        out = subprocess.run(["exiftool", "-j", "-a", "-G1", "-IFD1:All", path], capture_output=True, text=True,
                             check=True)
        return sorted(k for k in json.loads(out.stdout)[0] if k.startswith("IFD1:"))

    def bus_turn(method, *arguments):
        return lambda path: bus_support.call(env, method, *[a.replace("%s", path) for a in arguments])[1]

    turns = [
        # road, the call, whether a thumbnail is there after one that had none
        ("quarterturn --direction 0", lambda path: action("quarterturn", "--direction", "0", path).returncode, False),
        ("quarterturn --direction 1", lambda path: action("quarterturn", "--direction", "1", path).returncode, False),
        ("Quarterturn 90", bus_turn("Quarterturn", "['file://%s']", "90"), False),
        ("Quarterturn 270", bus_turn("Quarterturn", "['file://%s']", "270"), False),
        ("QuarterturnByExif", bus_turn("QuarterturnByExif", "['file://%s']"), False),
        ("service RotateFileToExif", lambda path: action("service", "RotateFileToExif", path).returncode, False),
        ("RebuildExifPreview", bus_turn("RebuildExifPreview", "file://%s"), True),
    ]
    for road, turn, made in turns:
        for held in (False, True):
            path = photo("turned.jpg")
            if held:
                small = os.path.join(os.path.dirname(path), "small.jpg")
                Image.new("RGB", (16, 12), (200, 40, 40)).save(small, "JPEG")
                subprocess.run(["exiftool", "-q", "-overwrite_original", "-ThumbnailImage<=" + small, path], check=True)
                os.remove(small)
            subprocess.run(["exiftool", "-q", "-overwrite_original", "-n", "-IFD0:Orientation=6", "-IFD0:Make=Cam",
                            path], check=True)
            before = thumbnail_directory(path)
            result = turn(path)
            after = thumbnail_directory(path)
            orientation = subprocess.run(["exiftool", "-s3", "-n", "-IFD0:Orientation", path], capture_output=True,
                                         text=True).stdout.strip()
            wanted = held or made
            check(result == 0 and bool(before) == held and ("IFD1:ThumbnailImage" in after) == wanted
                  and (wanted or not after),
                  "%s of a photo %s a thumbnail: %r, IFD1 %r then %r, orientation %s" %
                  (road, "with" if held else "without", result, before, after, orientation))

    # A JPEG whose EXIF holds no date: neither the service nor the bus's method sets its
    # dates, and both say so naming the file.
    path = photo("nodate.jpg")
    stamp = os.stat(path).st_mtime_ns
    r = action("service", "SetFileDateToExifDate", path)
    check(r.returncode == 1 and path in r.stderr and "no date in its EXIF" in r.stderr
          and os.stat(path).st_mtime_ns == stamp, "SetFileDateToExifDate without a date: %d %r" %
          (r.returncode, r.stderr))
    _, error, text = bus_support.call(env, "SetDateFromContent", "['file://%s']" % path)
    check(error != 0 and path in text and "no date in its EXIF" in text and os.stat(path).st_mtime_ns == stamp,
          "SetDateFromContent without a date: %d %r" % (error, text))

    # A saved batch holding a function this program does not know runs nowhere: the
    # quick-convert action and the bus's ConvertFile fail naming it, and nothing is written.
    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "journeys"))
    from journey import keyed_batch  # noqa: E402
    unknown = os.path.join(work, "unknown.odbatch")
    with open(unknown, "wb") as f:
        f.write(keyed_batch([dict(action=9999, active=True, name="From a newer version",
                                  controller="ODInvertBatchController")]))
    path = photo("DSC_0003.JPG")
    folder = os.path.dirname(path)
    before = snapshot(folder)
    r = action("quick-convert", "--in-folder", folder, "--batch", unknown, path)
    made = [os.path.join(root, n) for root, _, names in os.walk(folder) for n in names]
    check(r.returncode != 0 and "is not one Ordalith knows" in r.stderr and made == [path],
          "quick-convert with an unknown function: %d %r %r %r" % (r.returncode, r.stdout, r.stderr, made))
    out = os.path.join(work, "unknown-out")
    os.makedirs(out)
    _, error, text = bus_support.call(env, "ConvertFile", "file://" + path, "file://" + unknown, "file://" + out)
    check(error != 0 and "is not one Ordalith knows" in text and not os.listdir(out) and snapshot(folder) == before,
          "ConvertFile with an unknown function: %d %r" % (error, text))

    # A photo in a folder the program cannot write: quarterturn and stampcaption fail with
    # a status that names the folder and why, print nothing, and leave the photo byte for
    # byte.
    if under:
        path = os.path.join(locked, "DSC_0009.JPG")
        shutil.copyfile(photo("DSC_0009.JPG"), path)
        before = snapshot(locked)
        for arguments in (["quarterturn"], ["stampcaption", "--caption", "A caption"]):
            r = action(*arguments, path)
            check(r.returncode == 1 and ('"%s"' % locked) in r.stderr and "Read-only file system" in r.stderr
                  and "nput/output error" not in r.stderr and r.stdout == "" and snapshot(locked) == before,
                  "%s in a read-only folder: %d %r %r" % (arguments[0], r.returncode, r.stdout, r.stderr))
        # On the full disk stampcaption fails with the disk's reason, prints nothing and
        # leaves the photo as it was (judged from inside the program's namespace).
        inside = ["nsenter", "--preserve-credentials", "-U", "-m", "-t", str(app.pid)]
        on_full = os.path.join(full, os.path.basename(full_photo))
        held = subprocess.run([*inside, "sha256sum", on_full], capture_output=True, text=True).stdout
        r = subprocess.run([*inside, os.path.join(BIN, "ordalith-action"), "stampcaption", "--caption", "A caption",
                            on_full], env=env, cwd=work, capture_output=True, text=True, timeout=300)
        after = subprocess.run([*inside, "sha256sum", on_full], capture_output=True, text=True).stdout
        check(held != "" and after == held and r.returncode == 1 and "disk is full" in r.stderr
              and "nput/output error" not in r.stderr and r.stdout == "",
              "stampcaption on a full disk: %d %r %r (%r then %r)" % (r.returncode, r.stdout, r.stderr, held, after))
        # quarterturn there fails with the disk's reason too and lists no file as written.
        r = subprocess.run([*inside, os.path.join(BIN, "ordalith-action"), "quarterturn", on_full], env=env, cwd=work,
                           capture_output=True, text=True, timeout=300)
        after = subprocess.run([*inside, "sha256sum", on_full], capture_output=True, text=True).stdout
        check(after == held and r.returncode == 1 and "disk is full" in r.stderr and r.stdout == "",
              "quarterturn on a full disk: %d %r %r (%r then %r)" % (r.returncode, r.stdout, r.stderr, held, after))
        # Its date from its content cannot be set there either: a failure naming the file.
        subprocess.run(["exiftool", "-q", "-overwrite_original", "-DateTimeOriginal=2001:02:03 04:05:06", path],
                       check=True)
        before = snapshot(locked)
        _, error, text = bus_support.call(env, "SetDateFromContent", "['file://%s']" % path)
        check(error != 0 and path in text and "ead-only" in text and snapshot(locked) == before,
              "SetDateFromContent on a read-only volume: %d %r" % (error, text))
        _, error, text = bus_support.call(env, "RebuildExifPreview", "file://" + path)
        check(error != 0 and path in text and "ead-only" in text and snapshot(locked) == before,
              "RebuildExifPreview on a read-only volume: %d %r" % (error, text))
        # A Service that writes nothing there answers a failure naming the file.
        r = action("service", "CreateIconPreview", path)
        check(r.returncode == 1 and path in r.stderr and snapshot(locked) == before,
              "the CreateIconPreview service on a read-only volume: %d %r" % (r.returncode, r.stderr))
        served = subprocess.run(["gdbus", "call", "--session", "--dest", NAME, "--object-path", bus_support.PATH,
                                 "--method", NAME + ".Services.SetFileDateToExifDate", "['file://%s']" % path],
                                env=env, capture_output=True, text=True, timeout=60)
        check(served.returncode != 0 and "read-only" in served.stderr and snapshot(locked) == before,
              "the SetFileDateToExifDate service on a read-only volume: %d %r" % (served.returncode, served.stderr))
except bus_support.CheckFailed:
    pass
finally:
    bus_support.end_program(app)

# A fresh start with the first-steps welcome on (the preferences of a new user): the
# welcome gives way to a script's first command, which never meets it.
fresh_work, fresh_env = bus_support.private_home("od-actions-fresh-")
fresh = subprocess.Popen([os.path.join(BIN, "ordalith")], env=fresh_env, cwd=fresh_work,
                         stdout=open(os.path.join(fresh_work, "app.log"), "wb"), stderr=subprocess.STDOUT)
try:
    subprocess.run(["gdbus", "wait", "--session", "--timeout", "120", NAME], env=fresh_env, check=True)
    path = os.path.join(fresh_work, "welcome.jpg")
    Image.new("RGB", (40, 30), (200, 10, 10)).save(path)
    for depth in ("8", "32"):
        r = subprocess.run([os.path.join(BIN, "ordalith-action"), "bitfold", "--depth", depth, path], env=fresh_env,
                           capture_output=True, text=True, timeout=300)
        check(r.returncode == 0 and r.stdout == path + "\n",
              "bitfold --depth %s on a fresh start: %d %r %r" % (depth, r.returncode, r.stdout, r.stderr))
finally:
    bus_support.end_program(fresh)
shutil.rmtree(fresh_work, ignore_errors=True)

bus_support.finish(check, work)
