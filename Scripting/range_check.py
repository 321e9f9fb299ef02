"""The numbers a script passes to the silent image commands, through the real program on
a session bus of its own.

Run as: dbus-run-session -- python3 range_check.py BIN_DIR
For each size, factor, resolution, quality or count argument: 0, a negative and a huge
value are refused with an error and leave the file byte for byte as it was (no copy
beside it either); the good value gives the picture ImageMagick's identify and compare
expect. Every number of every silent command the interface describes is swept at the
ends of 32 bits; values that change nothing leave the file unwritten. Every number of
every window method is swept the same way on a photo open in a window, found by the
window object's introspection: refused at once, the window unedited, no preference
kept. The interface names every argument. Every call goes through `gdbus call`.
"""
import hashlib
import os
import re
import shutil
import subprocess
import sys
import time

from PIL import Image

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import bus_support  # noqa: E402
from bus_support import NAME, PATH  # noqa: E402,F401

BIN, work, env, files, check = bus_support.check_run("od-ranges-")
failures = check.failures


def sha(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def call(method, *args):
    """The answer as (result list, error number, error text)."""
    return bus_support.call(env, method, "--", *args)


def window_call(path, method, *args, interface=NAME + ".Window", raw=False):
    """A method of a window object (or of another interface): (error number, error text)
    from its answer's end, or the answer as gdbus prints it. The answer must come within
    10 s: an alert would hold it back."""
    out = subprocess.run(["gdbus", "call", "--session", "--dest", NAME, "--object-path", path, "--timeout", "10",
                          "--method", interface + "." + method, "--", *args],
                         env=env, capture_output=True, text=True, timeout=60)
    if raw:
        return out.stdout.strip()
    m = re.search(r"int16 (-?\d+), (.*)\)$", out.stdout.strip(), re.S)
    if out.returncode != 0 or not m:
        return None, "%s %s" % (out.stdout.strip(), out.stderr.strip())
    return int(m.group(1)), eval(m.group(2), {})


def identify(path, fmt):
    return subprocess.run(["identify", "-format", fmt, path + "[0]"], capture_output=True, text=True,
                          timeout=60).stdout.strip()


def differs(a, b):
    """Pixels that differ between the two pictures, by ImageMagick's compare."""
    out = subprocess.run(["compare", "-metric", "AE", a + "[0]", b + "[0]", "null:"], capture_output=True, text=True,
                         timeout=60)
    return float(out.stderr.split()[0]) if out.stderr.strip() else -1


n = [0]


def photo(size=(40, 30), grey=None, kind="jpg"):
    """A new JPEG (or PNG) at 72 dpi with some detail (or one grey level)."""
    n[0] += 1
    path = os.path.join(files, "p%03d.%s" % (n[0], kind))
    im = Image.new("RGB", size, (grey, grey, grey) if grey is not None else 0)
    if grey is None:
        im.putdata([((x * 9) % 256, (y * 13) % 256, ((x + y) * 5) % 256) for y in range(size[1]) for x in range(size[0])])
    im.save(path, quality=90, dpi=(72, 72))
    return path


def files_list(path):
    return "['file://%s']" % path


# Each row: the method, its arguments with "{}" where the value goes, the refused values,
# and the good value with the verdict on the written picture (source, result, answer).
HUGE = "2000000000"
SCALE = ("true", "0", "0", "0", "{}", "30", "1", "72", "72")
rows = [
    ("Scale", SCALE, ["0", "-5", HUGE, "1000000"], "20", lambda s, r, w: identify(r, "%wx%h") == "20x15"),
    # Percent: a factor of 0, and the call with its numbers shifted by one place.
    ("Scale", ("true", "0", "1", "1", "{}", "100", "1", "72", "72"), ["0", "-50", HUGE], "50",
     lambda s, r, w: identify(r, "%wx%h") == "20x15"),
    ("Scale", ("true", "1", "400", "300", "0", "0", "0", "{}", "50.0"), ["50.0"], None, None),
    ("Scale", ("false", "0", "0", "0", "{}", "30", "1", "72", "72"), ["0", "-1", HUGE], "80",
     lambda s, r, w: identify(r, "%wx%h") == "80x30"),
    ("Scale", ("true", "0", "0", "0", "40", "30", "1", "{}", "72"), ["0", "-72", "1e9"], "144",
     lambda s, r, w: identify(r, "%wx%h %x") in ("40x30 144", "40x30 144 PixelsPerInch")),
    ("ChangeMargins", ("[{}, 0, 0, 0]", "[0, 0, 0]"), ["-40", "-100", HUGE], "5",
     lambda s, r, w: identify(r, "%wx%h") == "45x30"),
    ("UnsharpMask", ("{}", "100", "0"), ["0", "-1", "1e9"], "2.0",
     lambda s, r, w: identify(r, "%wx%h") == "40x30" and differs(s, r) > 0),
    ("UnsharpMask", ("2.0", "{}", "0"), ["0", "-5", HUGE], "100",
     lambda s, r, w: identify(r, "%wx%h") == "40x30" and differs(s, r) > 0),
    ("UnsharpMask", ("2.0", "100", "{}"), ["-1", "256", HUGE], "0",
     lambda s, r, w: identify(r, "%wx%h") == "40x30" and differs(s, r) > 0),
    ("Sharpness", ("{}", "false"), ["-1", "1001", HUGE], "80",
     lambda s, r, w: identify(r, "%wx%h") == "40x30" and differs(s, r) > 0),
    ("EnhanceLocalContrast", ("{}", "1.0"), ["0", "-3", "1e9"], "8.0",
     lambda s, r, w: identify(r, "%wx%h") == "40x30" and differs(s, r) > 0),
    ("EnhanceLocalContrast", ("8.0", "{}"), ["0", "-1", "1e9"], "1.0",
     lambda s, r, w: identify(r, "%wx%h") == "40x30" and differs(s, r) > 0),
    ("Shadow", ("{}",), ["0", "-10", HUGE], "10", lambda s, r, w: identify(r, "%wx%h") == "50x40"),
    ("Lumacurve", ("{}", "false"), ["0", "-2", "1e9"], "2.0",
     lambda s, r, w: float(identify(r, "%[fx:mean]")) > float(identify(s, "%[fx:mean]")) + 0.1),
    # The file's own gamma cannot be changed (the program stores none): refused.
    ("Lumacurve", ("1.5", "{}"), ["true"], None, None),
    ("Feathering", ("{}", "0"), ["0", "-5", HUGE], "5",
     lambda s, r, w: len(w) == 1 and identify(w[0][len("file://"):], "%A").lower() in ("true", "blend")),
    ("ConvertIntoJPEG", ("{}",), ["0", "-1", "101", HUGE], "50",
     lambda s, r, w: len(w) == 1 and abs(int(identify(w[0][len("file://"):], "%Q")) - 50) <= 2),
    ("Netpolish", ("false", "{}"), ["0", "-1", "101", HUGE], "60",
     lambda s, r, w: len(w) == 1 and abs(int(identify(w[0][len("file://"):], "%Q")) - 60) <= 2),
]

app = bus_support.start_program(BIN, env, work)
try:
    subprocess.run(["gdbus", "wait", "--session", "--timeout", "120", NAME], env=env, check=True)

    for method, args, refused, good, verdict in rows:
        grey = 128 if method == "Lumacurve" else None
        # The JPEG copies are made of a PNG: a JPEG source would keep its own quality.
        kind = "png" if method in ("ConvertIntoJPEG", "Netpolish") else "jpg"
        for value in refused:
            source = photo(grey=grey, kind=kind)
            before, listing = sha(source), sorted(os.listdir(files))
            written, error, text = call(method, files_list(source), *[a.replace("{}", value) for a in args])
            check(error != 0 and text and sha(source) == before and sorted(os.listdir(files)) == listing,
                  "%s %s with %s: refused, nothing written: %d %r %s" % (method, args, value, error, text, written))
        if good is None:
            continue
        source = photo(grey=grey, kind=kind)
        reference = source + ".orig." + kind
        shutil.copyfile(source, reference)
        written, error, text = call(method, files_list(source), *[a.replace("{}", good) for a in args])
        check(error == 0 and verdict(reference, source, written),
              "%s %s with %s: %d %r %s %s" % (method, args, good, error, text, written, identify(source, "%wx%h %x")))
        os.remove(reference)

    # A scale to the size and resolution the photo has changes nothing: not written again,
    # and the answer says the photo was left as it was.
    same = photo()
    before = sha(same)
    written, error, text = call("Scale", files_list(same), "true", "0", "0", "0", "40", "30", "1", "72", "72")
    check(error == 3 and "left as it was" in text and not written and sha(same) == before,
          "a scale to its own size leaves the photo and says so: %d %r" % (error, text))

    # Every number of every silent command, found by the interface's own description: the
    # ends of 32 bits (and reals far out) are refused with a text, the photo and the
    # preferences stay as they were. A method without good values here fails.
    GOOD = {
        "Quarterturn": ["90"], "Opacifier": ["0"], "Change": ["32"], "Feathering": ["5", "0"], "Convert": ["26"],
        "ConvertIntoJPEG": ["50"], "Netpolish": ["false", "50"], "ChangeContrastHueSaturation": ["100", "0", "100"],
        "Lumacurve": ["1.5", "false"], "Rotate": ["90", "true", "true", "false"], "Crop": ["6"], "Mirror": ["0"],
        "ColorBlindness": ["0"], "ChangeBrightnessContrast": ["10", "0"], "Sharpness": ["50", "false"],
        "EnhanceLocalContrast": ["8.0", "1.0"], "ChangeMargins": ["[1, 1, 1, 1]", "[0, 0, 0]"],
        "UnsharpMask": ["2.0", "100", "0"], "Shadow": ["10"], "SwapColors": ["[0, 0, 0]", "[1, 1, 1]"],
        "CreateIcon": ["128", "true", "false"],
        "Scale": ["true", "0", "0", "0", "20", "15", "1", "72", "72"],
    }
    ANY = {("Rotate", "angle"), ("CreateIcon", "size")}
    config = env["XDG_CONFIG_HOME"]

    def settings():
        found = {}
        for root, _, names in os.walk(config):
            for name in names:
                found[os.path.join(root, name)] = sha(os.path.join(root, name))
        return found

    def settled():
        """The preferences once two looks a second apart agree: a change reaches the file
        within half a second."""
        deadline, last = time.time() + 20, None
        while time.time() < deadline:
            now = settings()
            if now == last:
                return now
            last = now
            time.sleep(1)
        return last

    unswept = settled()
    out = subprocess.run(["gdbus", "introspect", "--xml", "--session", "--dest", NAME, "--object-path", PATH], env=env,
                         capture_output=True, text=True, timeout=60).stdout
    swept = 0
    for method, body in re.findall(r'<method name="(\w+)">(.*?)</method>', out, re.S):
        arguments = re.findall(r'<arg name="(\w+)" type="([^"]+)" direction="in"/>', body)
        if not arguments or arguments[0][1] != "as" or not any(t in ("i", "d", "ai") for _, t in arguments[1:]):
            continue
        check(method in GOOD and len(GOOD[method]) == len(arguments) - 1, "%s has good values to sweep from" % method)
        if method not in GOOD:
            continue
        for at, (name, kind) in enumerate(arguments[1:]):
            if kind not in ("i", "d", "ai") or (method, name) in ANY:
                continue
            far = {"i": ["2147483647", "-2147483648"], "d": ["1e300", "-1e300"],
                   "ai": ["[2147483647, 0, 0, 0]", "[-2147483648, 0, 0, 0]"]}[kind]
            for value in far:
                source = photo(kind="png" if method in ("ConvertIntoJPEG", "Netpolish") else "jpg")
                before, listing, stored = sha(source), sorted(os.listdir(files)), settings()
                values = list(GOOD[method])
                values[at] = value
                written, error, text = call(method, files_list(source), *values)
                swept += 1
                check(error != 0 and text and sha(source) == before and sorted(os.listdir(files)) == listing,
                      "%s %s = %s: refused, nothing written: %d %r %s" % (method, name, value, error, text, written))
                check(settings() == stored, "%s %s = %s: the preferences as they were" % (method, name, value))
    check(swept > 40, "the sweep reached the silent commands' numbers: %d" % swept)
    check(settled() == unswept, "the refused values stored no preference")

    # An unsupported bit depth is refused as such.
    source = photo()
    for depth in ("0", "-8", "7", "2147483647"):
        _, error, text = call("Change", files_list(source), depth)
        check(error != 0 and "invalid bit depth" in text, "Change to %s bits: %d %r" % (depth, error, text))

    # The quality asked for is written, also from a JPEG of quality 90 (ImageMagick reads it).
    for method, values, quality in [("ConvertIntoJPEG", ["10"], 10), ("Netpolish", ["false", "30"], 30)]:
        source = photo(size=(64, 48))
        written, error, text = call(method, files_list(source), *values)
        got = identify(written[0][len("file://"):], "%Q") if written else ""
        check(error == 0 and len(written) == 1 and got and abs(int(got) - quality) <= 2,
              "%s %s of a JPEG of quality 90: %d %r %s quality %s" % (method, values, error, text, written, got))

    # Values that change nothing: the file is not written again, and the answer says so.
    for method, values in [("ChangeBrightnessContrast", ["0", "0"]),
                           ("ChangeContrastHueSaturation", ["100", "0", "100"]), ("Sharpness", ["0", "false"]),
                           ("ColorBlindness", ["3"]), ("Lumacurve", ["1.0", "false"]),
                           ("SwapColors", ["[0, 0, 0]", "[0, 0, 0]"]), ("Rotate", ["360", "true", "true", "false"]),
                           ("ChangeMargins", ["[0, 0, 0, 0]", "[0, 0, 0]"])]:
        same = photo()
        before = sha(same)
        written, error, text = call(method, files_list(same), *values)
        check(error == 3 and "left as it was" in text and not written and sha(same) == before,
              "%s %s leaves the photo and says so: %d %r" % (method, values, error, text))

    # Every number of every window method, found by the window object's own description,
    # on a photo open in a window: the ends of 32 bits, reals far out and NaN are refused
    # at once with a text (no alert holds the answer back), the window stays unedited, no
    # window comes, the file and the preferences stay as they were. A method without
    # values here fails. Each row: the values of a call that works, and whether that
    # call leaves the picture as it is (it is then made, and must answer 0 and leave the
    # window unedited).
    WINDOW = NAME + ".Window"
    shown = photo()
    shown_sha = sha(shown)
    error, _ = window_call(PATH, "Open", "['file://%s']" % shown, interface=NAME)
    deadline, window = time.time() + 60, None
    while time.time() < deadline and not window:
        for path in re.findall(r"'(/com/quenbright/ordalith9/window/\d+)'", window_call(PATH, "Windows",
                                                                                      interface=NAME, raw=True)):
            if "'image'" in window_call(path, "GetWindowType", raw=True):
                window = path
        if not window:
            time.sleep(0.2)
    check(window is not None, "the photo's window comes for the window methods' sweep")
    WINDOW_GOOD = {
        "Scale": (["1.0", "1.0", "1"], True), "Rotate": (["360.0", "true", "true"], True),
        "ChangeMargins": (["[0, 0, 0, 0]"], True), "Lumacurve": (["1.0"], True),
        "SharpenEdges": (["0", "false"], True), "Compare": (["objectpath '%s'" % window, "1.0"], False),
        "Trim": (["0"], False), "ChangeLevels": (["0", "1.0", "255", "0", "255"], True),
        "ChangeBrightness": (["0"], True), "ChangeContrast": (["0"], True), "ChangeHue": (["0"], True),
        "ChangeSaturation": (["0"], True), "ChangeResolution": (["[72, 72]", "false"], True),
        "UnsharpMask": (["0.0", "100", "0"], True), "GetExif": (["271", "false"], False),
        "Unskew": (["[0, 0, 39, 0, 39, 29, 0, 29]"], False), "Threshold": (["128"], False),
        "Paste": (["(0, 0)"], False),
        "DrawTextInto": (["'x'", "''", "12", "0", "(0, 0, 0)", "0", "false", "(0, 0, 10, 10)"], False),
        "DrawTextLineInto": (["'x'", "''", "12", "0", "(0, 0, 0)", "0", "false", "(0, 0)"], False),
        "SetImageBitDepth": (["32"], False), "SetJPEGQuality": (["90"], False), "SetCodec": (["0"], False),
        "SetSelection": (["(0, 0, 10, 10)"], False), "SetPosition": (["[100, 100]"], False),
        "SetImageDimension": (["[40, 30]"], True), "SetDisplayFactor": (["[1.0, 1.0]"], False),
        "SetResolution": (["[72, 72]"], True), "SetMode": (["3"], False), "SetCurrentPage": (["1"], False),
        "SetGamma": (["0.0"], False), "SetTIFFCompression": (["0"], False), "SetTIFFFormat": (["0"], False),
        "SetTIFFInterpretation": (["0"], False), "SetTIFFFillOrder": (["0"], False),
    }
    # Every finite number has a meaning here (an angle, an EXIF tag): only NaN is refused.
    WINDOW_ANY = {("Rotate", "angle"), ("GetExif", "tag")}

    def edited():
        return "(true," in window_call(window, "GetIsDocumentEdited", raw=True)

    def far_values(kind, good):
        """The good value with its first number put far out, for each far number."""
        numbers = {"i": ["2147483647", "-2147483648"], "d": ["1e300", "-1e300", "nan"]}
        inner = kind.strip("a()")
        if not inner or inner[0] not in numbers:
            return []
        if kind[0] in "a(":
            rest = good[1:-1].split(",", 1)
            return [good[0] + v + ("," + rest[1] if len(rest) > 1 else "") + good[-1] for v in numbers[inner[0]]]
        return numbers[kind]

    if window:
        unswept = settled()
        windows_before = window_call(PATH, "Windows", interface=NAME, raw=True)
        xml = subprocess.run(["gdbus", "introspect", "--xml", "--session", "--dest", NAME, "--object-path", window],
                             env=env, capture_output=True, text=True, timeout=60).stdout
        interface = re.search(r'<interface name="%s">(.*?)</interface>' % re.escape(WINDOW), xml, re.S)
        window_swept = 0
        for method, body in re.findall(r'<method name="(\w+)">(.*?)</method>', interface.group(1) if interface else "",
                                       re.S):
            arguments = re.findall(r'<arg name="(\w*)" type="([^"]+)" direction="in"/>', body)
            numeric = [(at, name, kind) for at, (name, kind) in enumerate(arguments)
                       if kind != "(qqq)" and re.search("[ynixtd]", kind)]
            if not numeric:
                continue
            good = WINDOW_GOOD.get(method)
            check(good is not None and len(good[0]) == len(arguments),
                  "window %s has good values to sweep from" % method)
            if not good or len(good[0]) != len(arguments):
                continue
            for at, name, kind in numeric:
                values = far_values(kind, good[0][at])
                if (method, name) in WINDOW_ANY:
                    values = [v for v in values if "nan" in v]
                for value in values:
                    sent = list(good[0])
                    sent[at] = value
                    stored = settings()
                    started = time.time()
                    error, text = window_call(window, method, *sent)
                    took = time.time() - started
                    window_swept += 1
                    check(error not in (None, 0) and text and took < 5,
                          "window %s %s = %s: refused with a text at once: %d %r in %.1f s" %
                          (method, name, value, error, text, took))
                    check(not edited() and sha(shown) == shown_sha and settings() == stored,
                          "window %s %s = %s: the window unedited, the file and the preferences as they were" %
                          (method, name, value))
        check(window_swept > 60, "the sweep reached the window methods' numbers: %d" % window_swept)
        check(window_call(PATH, "Windows", interface=NAME, raw=True) == windows_before, "no window came")
        check(settled() == unswept, "the refused window values stored no preference")
        # The values that change nothing: taken, and the window stays unedited.
        for method, (values, neutral) in sorted(WINDOW_GOOD.items()):
            if neutral:
                error, text = window_call(window, method, *values)
                check(error == 0 and not edited(), "window %s %s changes nothing: %d %r" % (method, values, error, text))

    # The interface names each argument after the key the command reads.
    out = subprocess.run(["gdbus", "introspect", "--session", "--dest", NAME, "--object-path", PATH], env=env,
                         capture_output=True, text=True, timeout=60).stdout
    scale = re.search(r"Scale\((.*?)\);", out, re.S)
    names = re.findall(r"in\s+\S+\s+(\w+)", scale.group(1)) if scale else []
    check(names == ["files", "keepProportions", "newWidth", "widthType", "heightType", "newWidthValue",
                    "newHeightValue", "newAlgoValue", "xResolution", "yResolution"], "Scale's arguments: %s" % names)
    check(not re.search(r"\bin\s+\S+\s+a\d\b", out), "no argument is called a0, a1, ...")
finally:
    bus_support.end_program(app)

bus_support.finish(check, work)
