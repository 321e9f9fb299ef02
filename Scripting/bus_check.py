"""The script commands through the real program on a session bus of their own.

Run as: dbus-run-session -- python3 bus_check.py BIN_DIR
The program runs on the offscreen platform with user folders of its own; every call
goes through `gdbus call` or ordalith-action; verdicts come from Pillow, ExifTool and
jpegtran, never from the program's log.
"""
import fcntl
import hashlib
import json
import os
import re
import subprocess
import sys
import time

from PIL import Image, ImageChops

# The batch file writer the journeys use.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "tests", "journeys"))
from journey import keyed_batch  # noqa: E402

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import bus_support  # noqa: E402
from bus_support import NAME, PATH  # noqa: E402
from gi.repository import Gio, GLib  # noqa: E402

BIN = sys.argv[1]
work, env = bus_support.private_home("od-bus-")
check = bus_support.Checks()
failures = check.failures


def sha(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def uri(path):
    return "file://" + path


def gvariant_list(items):
    return "[" + ", ".join("'" + i.replace("\\", "\\\\").replace("'", "\\'") + "'" for i in items) + "]" if items \
        else "@as []"


def call(method, *args):
    """The method's answer as (result list, error number, error text)."""
    return bus_support.call(env, method, *args)


def call_plain(method, *args):
    """A method of the application object without a value: (error number, error text)."""
    seconds = bus_support.CALL_SECONDS
    out = subprocess.run(["gdbus", "call", "--session", "--dest", NAME, "--object-path", "/com/quenbright/ordalith9",
                          "--timeout", str(seconds), "--method", NAME + "." + method, *args],
                         env=env, capture_output=True, text=True, timeout=seconds + 30)
    if out.returncode != 0 and "Timeout was reached" in out.stderr:
        raise RuntimeError("%s %s was not answered within %d s" % (method, " ".join(args)[:200], seconds))
    if out.returncode != 0:
        raise RuntimeError("gdbus %s: %s" % (method, out.stderr))
    m = re.match(r"^\(int16 (-?\d+), (.*)\)$", out.stdout.strip(), re.S)
    if not m:
        raise RuntimeError("unexpected answer " + out.stdout)
    return int(m.group(1)), eval(m.group(2), {})


def action(*args):
    return subprocess.run([os.path.join(BIN, "ordalith-action"), *args], env=env, cwd=work,
                          capture_output=True, text=True, timeout=300)


def jpeg(name, size=(64, 48)):
    path = os.path.join(work, name)
    im = Image.new("RGB", size)
    im.putdata([((x * 7) % 256, (y * 5) % 256, (x * y) % 256) for y in range(size[1]) for x in range(size[0])])
    im.save(path, "JPEG", quality=90)
    return path


def exif_json(path):
    out = subprocess.run(["exiftool", "-IPTC:All", "-XMP:All", "-j", path], capture_output=True, text=True)
    return json.loads(out.stdout)[0]


app = bus_support.start_program(BIN, env, work)
try:
    subprocess.run(["gdbus", "wait", "--session", "--timeout", "120", NAME], env=env, check=True)

    # IPTC: a file without metadata, then 34 and 22 texts, then a list too short.
    plain = jpeg("plain.jpg")
    texts, error, _ = call("GetFileIptc", uri(plain))
    check(error == 0 and len(texts) == 34, "34 texts")
    check(all(t == ("-1" if i == 16 else "0" if i == 32 else "") for i, t in enumerate(texts)), "all empty but -1 and 0")
    full = ["f%d" % i for i in range(34)]
    full[9], full[16], full[32] = "20240102", "3", "2"
    check(call("SetFileIptc", uri(plain), gvariant_list(full))[1] == 0, "34 texts written")
    first = ["n%d" % i for i in range(22)]
    first[9], first[16], first[17] = "20250203", "5", "a, b;c"
    check(call("SetFileIptc", uri(plain), gvariant_list(first))[1] == 0, "22 texts written")
    meta = exif_json(plain)
    check(meta.get("Caption-Abstract") == "n0" and meta.get("Headline") == "n2" and meta.get("City") == "n10",
          "fields 0-21 in the file: %s" % meta)
    check(meta.get("Keywords") == ["a", "b", "c"], "three keywords: %s" % meta.get("Keywords"))
    texts = call("GetFileIptc", uri(plain))[0]
    check(texts[22:] == full[22:], "fields 22-33 kept: %s" % texts[22:])
    before = sha(plain)
    _, error, _ = call("SetFileIptc", uri(plain), gvariant_list(first[:21]))
    check(error == -50 and sha(plain) == before, "21 texts: -50, file unchanged")

    # Lossless turns: jpegtran's picture, the modification time kept; 45 refused; a
    # missing file in the list does not stop the others.
    turn = jpeg("turn.jpg", (64, 48))
    reference = os.path.join(work, "reference.jpg")
    subprocess.run(["jpegtran", "-rotate", "90", "-outfile", reference, turn], check=True)
    os.utime(turn, (1600000000, 1600000000))
    check(call("Quarterturn", gvariant_list([uri(turn)]), "90")[1] == 0, "turned by 90")
    check(os.stat(turn).st_mtime == 1600000000, "mtime kept")
    with Image.open(turn) as a, Image.open(reference) as b:
        check(a.size == b.size and ImageChops.difference(a.convert("RGB"), b.convert("RGB")).getbbox() is None,
              "the turn equals jpegtran -rotate 90")
    before = sha(turn)
    _, error, text = call("Quarterturn", gvariant_list([uri(turn)]), "45")
    check(error == -1 and text.startswith("Angle value not allowed") and sha(turn) == before, "45 refused")
    other = jpeg("other.jpg")
    before = sha(other)
    _, error, _ = call("Quarterturn", gvariant_list([uri(os.path.join(work, "missing.jpg")), uri(other)]), "180")
    check(error == -1702 and sha(other) != before, "a missing file: -1702, the rest turned")

    # Hostile input: nothing written, the program keeps answering.
    cut = os.path.join(work, "cut.jpg")
    with open(jpeg("whole.jpg"), "rb") as f:
        data = f.read()
    with open(cut, "wb") as f:
        f.write(data[: len(data) // 2])
    empty = os.path.join(work, "empty.jpg")
    open(empty, "wb").close()
    folder = os.path.join(work, "folder")
    os.makedirs(folder)
    for target in (cut, empty):
        before = sha(target)
        _, error, _ = call("Quarterturn", gvariant_list([uri(target)]), "90")
        check(error != 0 and sha(target) == before, "turn of %s refused, unchanged" % os.path.basename(target))
    _, error, text = call("Quarterturn", gvariant_list([uri(folder)]), "90")
    check(error == -1702 and folder in text and "is a folder" in text, "a folder is no file: " + text)
    for bad in ("file://" + folder + "/../plain.jpg", "http://example.invalid" + plain, plain):
        _, error, text = call("GetFileIptc", bad)
        check(error == -1702 and bad in text and "names no file" in text, "refused: %s: %s" % (bad, text))
    check(call("GetMoveFolder", "1")[1] == 0, "still answering")

    # The silent image commands: each writes where its rule says, Pillow and tiffinfo judge.
    def rgb(name, size=(40, 30), mode="RGB"):
        path = os.path.join(work, name)
        im = Image.new(mode, size)
        im.putdata([((x * 9) % 256, (y * 11) % 256, 128) for y in range(size[1]) for x in range(size[0])])
        im.save(path)
        return path

    photo = jpeg("photo.jpg", (40, 30))
    beside = rgb("photo.png")  # someone else's file where the copy would go
    beside_hash = sha(beside)
    written, error, text = call("Opacifier", gvariant_list([uri(photo)]), "0")
    check(error == 0 and written == [uri(os.path.join(work, "photo 1.png"))], "opacifier: %s %d %s" % (written, error, text))
    check(sha(beside) == beside_hash, "the file beside is kept")
    if written:
        with Image.open(written[0][len("file://"):]) as im:
            check(im.mode == "RGBA", "opacifier writes RGBA: " + im.mode)
    deep = jpeg("deep.jpg", (40, 30))
    written, error, text = call("Change", gvariant_list([uri(deep)]), "16")
    tiff = os.path.join(work, "deep.tiff")
    info = subprocess.run(["tiffinfo", tiff], capture_output=True, text=True).stdout
    check(error == 0 and written == [uri(tiff)] and "Bits/Sample: 16" in info and "Samples/Pixel: 1" in info and "min-is-" in info,
          "change 16: %s %d %s %s" % (written, error, text, info))
    # A file already at what is asked is written nowhere, and the answer is no success: a
    # failure naming the file and why (as ordalith-action says it), with nothing answered.
    # ImageMagick makes each file at its depth; the folder is judged before and after.
    for make, method, value, name in [
            (["-colorspace", "Gray", "-depth", "8"], "Change", "8", "grey8.png"),
            (["-colorspace", "Gray", "-depth", "16"], "Change", "16", "grey16.tif"),
            (["-depth", "8"], "Change", "32", "colour.jpg"),
            (["-depth", "8"], "Opacifier", "1", "opaque.jpg")]:
        same_folder = os.path.join(work, "same-" + name.replace(".", "-"))
        os.makedirs(same_folder)
        same = os.path.join(same_folder, name)
        subprocess.run(["convert", "-size", "40x30", "gradient:red-blue", *make, same], check=True)
        listing, same_hash = sorted(os.listdir(same_folder)), sha(same)
        written, error, text = call(method, gvariant_list([uri(same)]), value)
        check(error == 3 and not written and same in text and "left as it was" in text and sha(same) == same_hash
              and sorted(os.listdir(same_folder)) == listing,
              "%s %s on %s, already so: %s %d %r" % (method, value, name, written, error, text))
    recast = jpeg("recast.jpg", (40, 30))
    written, error, text = call("Convert", gvariant_list([uri(recast)]), "26")
    check(error == 0 and written == [uri(os.path.join(work, "recast.png"))], "convert 26: %s %d %s" % (written, error, text))
    scaled = rgb("scaled.png", (400, 300))
    _, error, text = call("Scale", gvariant_list([uri(scaled)]), "true", "0", "1", "1", "50", "50", "1", "72", "72")
    with Image.open(scaled) as im:
        check(error == 0 and im.size == (200, 150), "scale by 50 %%: %s %d %s" % (im.size, error, text))
    tone = rgb("tone.png")
    with Image.open(tone) as im:
        pixels = im.convert("RGB").tobytes()
    _, error, text = call("ChangeContrastHueSaturation", gvariant_list([uri(tone)]), "100", "0", "100")
    with Image.open(tone) as im:
        check(error == 3 and "left as it was" in text and im.convert("RGB").tobytes() == pixels,
              "contrast 100, hue 0, saturation 100: unchanged, and said %d %s" % (error, text))
    # Brightness and contrast both 0 leave the pixels as they were, and say so.
    _, error, text = call("ChangeBrightnessContrast", gvariant_list([uri(tone)]), "0", "0")
    with Image.open(tone) as im:
        check(error == 3 and "left as it was" in text and im.convert("RGB").tobytes() == pixels,
              "brightness 0, contrast 0: unchanged, and said %d %s" % (error, text))
    # The reply waits for the job and carries its last error.
    _, error, text = call("Mirror", gvariant_list([uri(tone), uri(os.path.join(work, "gone.png"))]), "0")
    check(error == -1702 and "gone.png" in text and "does not exist" in text,
          "a later file's error reaches the script: %d %s" % (error, text))
    # A format without an extension: refused, nothing written.
    listing = set(os.listdir(work))
    written, error, text = call("Convert", gvariant_list([uri(recast)]), "9999")
    check(error == -1702 and "format" in text and not written and set(os.listdir(work)) == listing,
          "convert to an unknown format: %s %d %s" % (written, error, text))
    # Web-ready resaving: the source stays, the copy carries no metadata when asked.
    web = jpeg("web.jpg", (40, 30))
    subprocess.run(["exiftool", "-q", "-overwrite_original", "-Make=Acme", "-IPTC:Keywords=k", "-XMP:Title=t", web],
                   check=True)
    web_hash = sha(web)
    _, error, text = call("Netpolish", gvariant_list([uri(web)]), "true", "80")
    copy = os.path.join(work, "web 1.jpg")
    check(error == 0 and sha(web) == web_hash and os.path.exists(copy), "netpolish: %d %s" % (error, text))
    if os.path.exists(copy):
        tags = subprocess.run(["exiftool", "-j", "-EXIF:All", "-IPTC:All", "-XMP:All", copy], capture_output=True,
                              text=True).stdout
        check(set(json.loads(tags)[0]) == {"SourceFile"}, "no metadata in the copy: " + tags)
    # Hostile files in a silent command: the loader's error, nothing written.
    listing = set(os.listdir(work))
    _, error, text = call("Opacifier", gvariant_list([uri(cut), uri(empty)]), "0")
    check(error != 0 and text.startswith("Cannot open image file") and set(os.listdir(work)) == listing,
          "damaged files: %d %s" % (error, text))

    # Margins, unsharp mask, shadow and swapped colours, each saved over its file.
    def halves(name, left=(255, 0, 0), right=(0, 0, 255), size=(40, 30)):
        path = os.path.join(work, name)
        im = Image.new("RGB", size, left)
        im.paste(right, (size[0] // 2, 0, size[0], size[1]))
        im.save(path)
        return path

    swapped = halves("swap.png")
    _, error, text = call("SwapColors", gvariant_list([uri(swapped)]), "[1, 0, 0]", "[0, 0, 1]")
    with Image.open(swapped) as im:
        im = im.convert("RGB")
        check(error == 0 and im.getpixel((2, 2)) == (0, 0, 255) and im.getpixel((37, 2)) == (255, 0, 0),
              "swap red and blue: %d %s %s %s" % (error, text, im.getpixel((2, 2)), im.getpixel((37, 2))))
    sharp = halves("sharp.png", (60, 60, 60), (200, 200, 200))
    with Image.open(sharp) as im:
        before_pixels = im.convert("RGB")
        before_pixels.load()
    _, error, text = call("UnsharpMask", gvariant_list([uri(sharp)]), "2.0", "200", "0")
    with Image.open(sharp) as im:
        im = im.convert("RGB")
        check(error == 0 and im.size == (40, 30) and im.getpixel((19, 15))[0] < 60 and im.getpixel((20, 15))[0] > 200
              and im.getpixel((2, 15)) == (60, 60, 60), "unsharp mask steepens the edge only: %d %s %s %s" %
              (error, text, im.getpixel((19, 15)), im.getpixel((20, 15))))
    shadowed = halves("shadow.png")
    _, error, text = call("Shadow", gvariant_list([uri(shadowed)]), "10")
    with Image.open(shadowed) as im:
        check(error == 0 and im.size == (50, 40), "shadow of 10 pixels: %d %s %s" % (error, text, im.size))
    bordered = halves("border.png")
    r = action("bordertrim", "--left", "5", "--right", "6", "--top", "7", "--bottom", "8",
               "--red", "0", "--green", "255", "--blue", "0", bordered)
    with Image.open(bordered) as im:
        im = im.convert("RGB")
        check(r.returncode == 0 and r.stdout.split() == [bordered] and im.size == (51, 45) and
              im.getpixel((0, 0)) == (0, 255, 0) and im.getpixel((50, 44)) == (0, 255, 0) and
              im.getpixel((5, 7)) == (255, 0, 0) and im.getpixel((44, 36)) == (0, 0, 255),
              "bordertrim 5, 6, 7, 8 in green: %s %s %s" % (r.stdout, r.stderr, im.size))
    # Auto levels stretch a dull picture to the full range.
    dull = os.path.join(work, "dull.png")
    im = Image.new("L", (40, 30))
    im.putdata([100 + (x * 50) // 39 for y in range(30) for x in range(40)])
    im.convert("RGB").save(dull)
    # Every command answers the files it wrote, the ones that write a file over itself too.
    written, error, text = call("Autolevel", gvariant_list([uri(dull)]))
    with Image.open(dull) as im:
        low, high = im.convert("L").getextrema()
        check(error == 0 and low <= 5 and high >= 250 and written == [uri(dull)],
              "auto levels: %s %d %s %s" % (written, error, text, (low, high)))
    # Colour blindness turns pure red into a colour such an eye sees; the enhancement,
    # sharpening and local contrast change the pictures and keep their size.
    seen = halves("seen.png")
    _, error, text = call("ColorBlindness", gvariant_list([uri(seen)]), "1")
    with Image.open(seen) as im:
        red = im.convert("RGB").getpixel((2, 2))
        check(error == 0 and red != (255, 0, 0) and red[1] > 0, "colour blindness: %d %s %s" % (error, text, red))
    for method, args in (("VelcronAuto", ()), ("Sharpness", ("80", "false")), ("EnhanceLocalContrast", ("8.0", "1.0"))):
        changed = halves(method + ".png", (90, 110, 130), (160, 150, 140))
        with Image.open(changed) as im:
            before_bytes = im.convert("RGB").tobytes()
        _, error, text = call(method, gvariant_list([uri(changed)]), *args)
        with Image.open(changed) as im:
            check(error == 0 and im.size == (40, 30) and im.convert("RGB").tobytes() != before_bytes,
                  "%s changes the picture: %d %s" % (method, error, text))
    # Turns, crops and mirrors saved in place; a JPEG copy; feathering into alpha.
    turned = halves("turned.png")
    _, error, text = call("Rotate", gvariant_list([uri(turned)]), "90", "false", "false", "false")
    with Image.open(turned) as im:
        im = im.convert("RGB")
        check(error == 0 and im.size == (30, 40) and im.getpixel((15, 2)) == (0, 0, 255) and
              im.getpixel((15, 37)) == (255, 0, 0), "rotate 90 counter-clockwise: %d %s %s" % (error, text, im.size))
    cropped = halves("cropped.png")
    written, error, text = call("Crop", gvariant_list([uri(cropped)]), "6")
    with Image.open(cropped) as im:
        check(error == 0 and im.size == (30, 30) and written == [uri(cropped)],
              "crop 1:1: %s %d %s %s" % (written, error, text, im.size))
    # Already square: nothing to cut, so the file is not written again, and it is named as
    # left as it was.
    before = sha(cropped)
    os.utime(cropped, (1600000000, 1600000000))
    written, error, text = call("Crop", gvariant_list([uri(cropped)]), "6")
    check(error == 3 and "left as it was" in text and sha(cropped) == before and
          os.stat(cropped).st_mtime == 1600000000 and written == [],
          "crop 1:1 of a square picture leaves its file and answers no file written: %s %d %s" % (written, error, text))
    mirrored = halves("mirrored.png")
    _, error, text = call("Mirror", gvariant_list([uri(mirrored)]), "0")
    with Image.open(mirrored) as im:
        im = im.convert("RGB")
        check(error == 0 and im.getpixel((2, 2)) == (0, 0, 255) and im.getpixel((37, 2)) == (255, 0, 0),
              "mirror 0 swaps the sides: %d %s" % (error, text))
    pictured = halves("pictured.png")
    written, error, text = call("ConvertIntoJPEG", gvariant_list([uri(pictured)]), "90")
    as_jpeg = os.path.join(work, "pictured.jpg")
    check(error == 0 and written == [uri(as_jpeg)], "JPEG copy: %s %d %s" % (written, error, text))
    if os.path.exists(as_jpeg):
        with Image.open(as_jpeg) as im:
            check(im.format == "JPEG" and im.size == (40, 30), "the copy is a JPEG: %s" % im.format)
    feathered = halves("feathered.png")
    written, error, text = call("Feathering", gvariant_list([uri(feathered)]), "5", "0")
    with Image.open(feathered) as im:
        check(error == 0 and written == [uri(feathered)] and im.mode == "RGBA" and im.getpixel((0, 0))[3] < 255 and
              im.getpixel((20, 15))[3] == 255, "feathering into alpha: %s %d %s %s" % (written, error, text, im.mode))
    # EXIF read as lines, turned by its orientation, and dates from the capture date.
    described = jpeg("described.jpg", (64, 48))
    subprocess.run(["exiftool", "-q", "-overwrite_original", "-Make=Acme", "-Orientation#=6",
                    "-DateTimeOriginal=2020:05:06 07:08:09", described], check=True)
    lines, error, text = call("GetFileExif", uri(described))
    check(error == 0 and any(re.match(r"^\$[0-9A-F]{4},\$010F,.*,Acme$", line) for line in lines),
          "EXIF lines: %d %s %s" % (error, text, lines[:4]))
    _, error, text = call("QuarterturnByExif", gvariant_list([uri(described)]))
    orientation = subprocess.run(["exiftool", "-n", "-s3", "-Orientation", described], capture_output=True,
                                 text=True).stdout.strip()
    with Image.open(described) as im:
        check(error == 0 and im.size == (48, 64) and orientation in ("", "1"),
              "turned by its orientation: %d %s %s %s" % (error, text, im.size, orientation))
    _, error, text = call("SetDateFromContent", gvariant_list([uri(described)]))
    check(error == 0 and os.stat(described).st_mtime == time.mktime((2020, 5, 6, 7, 8, 9, 0, 0, -1)),
          "dates from the capture date: %d %s %s" % (error, text, time.ctime(os.stat(described).st_mtime)))
    texts, error, text = call("GetDPXMetadata", uri(described))
    check(error == 0 and texts == ["", "", ""], "no DPX texts for a JPEG: %s %d %s" % (texts, error, text))
    # TIFF pages appended to another file, the source kept.
    pages_from, pages_to = os.path.join(work, "from.tiff"), os.path.join(work, "to.tiff")
    Image.new("RGB", (20, 10), (1, 2, 3)).save(pages_from)
    Image.new("RGB", (30, 20), (4, 5, 6)).save(pages_to)
    from_hash = sha(pages_from)
    _, error, text = call("ConcatTIFF", uri(pages_from), uri(pages_to))
    with Image.open(pages_to) as im:
        check(error == 0 and im.n_frames == 2 and sha(pages_from) == from_hash,
              "TIFF pages appended: %d %s %d" % (error, text, im.n_frames))
    # Onto itself under another name (a hard link of the page file): refused, the file as it was.
    linked = os.path.join(work, "linked.tiff")
    os.link(pages_from, linked)
    _, error, text = call("ConcatTIFF", uri(pages_from), uri(linked))
    with Image.open(linked) as im:
        check(error != 0 and "same file" in text and sha(pages_from) == from_hash and im.n_frames == 1,
              "TIFF pages appended onto a hard link of their own file: %d %s, %d pages" % (error, text, im.n_frames))
    # A margin no picture can have is refused; the file stays, the program answers.
    before = sha(bordered)
    _, error, text = call("ChangeMargins", gvariant_list([uri(bordered)]), "[2000000000, 2000000000, 0, 0]", "[0, 0, 0]")
    check(error != 0 and sha(bordered) == before, "a margin of two billion: %d %s" % (error, text))
    # tonetune with saturation 0 leaves greys; lumacurve's gamma brightens the mid-tones.
    toned = halves("toned.png", (200, 40, 40), (40, 200, 40))
    r = action("tonetune", "--contrast", "100", "--hue", "0", "--saturation", "0", toned)
    with Image.open(toned) as im:
        colours = {c for _, c in im.convert("RGB").getcolors(4096)}
        check(r.returncode == 0 and all(max(c) - min(c) <= 2 for c in colours), "tonetune to grey: %s %s" % (r.stderr, colours))
    mid = os.path.join(work, "mid.png")
    Image.new("L", (16, 16), 128).save(mid)
    r = action("lumacurve", "--gamma", "2.0", mid)
    with Image.open(mid) as im:
        value = im.convert("L").getpixel((8, 8))
        check(r.returncode == 0 and value > 150, "lumacurve 2.0 brightens 128: %s %s" % (r.stderr, value))
    # thumbmaker: the desktop's large thumbnail of the file, made from its picture.
    thumbed = halves("thumbed.png", size=(300, 200))
    r = action("thumbmaker", thumbed)
    thumb_uri = "file://" + thumbed
    thumb = os.path.join(env["XDG_CACHE_HOME"], "thumbnails", "large", hashlib.md5(thumb_uri.encode()).hexdigest() + ".png")
    check(r.returncode == 0 and os.path.exists(thumb), "thumbmaker makes the large thumbnail: %s %s" % (r.stderr, thumb))
    if os.path.exists(thumb):
        with Image.open(thumb) as im:
            check(im.info.get("Thumb::URI") == thumb_uri and max(im.size) == 256 and
                  im.convert("RGB").getpixel((5, im.size[1] // 2))[0] > 200, "the thumbnail shows the picture: %s %s" %
                  (im.info, im.size))
    # An empty file gives no icon (a cut one gets the icon of what it holds, as the
    # browser's own command makes it).
    for damaged in (empty,):
        before = sha(damaged)
        _, error, text = call("CreateIcon", gvariant_list([uri(damaged)]), "200", "true", "true")
        damaged_thumb = os.path.join(env["XDG_CACHE_HOME"], "thumbnails", "large",
                                     hashlib.md5(("file://" + damaged).encode()).hexdigest() + ".png")
        check(error != 0 and sha(damaged) == before and not os.path.exists(damaged_thumb),
              "no icon for %s: %d %s" % (os.path.basename(damaged), error, text))
    _, error, text = call("CreateIcon", "@as []", "200", "true", "true")
    check(error == -1702 and text == "Can't get file.", "CreateIcon of nothing: %d %s" % (error, text))

    # The file managers' commands: a file opened as a document, and a batch run over
    # files into the folder's "Converted Files".
    before_windows = len(call("Windows")[0])
    opened = jpeg("opened.jpg")
    error, text = call_plain("Open", gvariant_list([uri(opened)]))
    deadline = time.time() + 60
    while time.time() < deadline and len(call("Windows")[0]) <= before_windows:
        time.sleep(0.2)
    check(error == 0 and len(call("Windows")[0]) == before_windows + 1, "Open makes a window: %d %s" % (error, text))
    # The window's SaveAs names no file: refused at once, never a Save panel that nobody
    # could answer, and the program goes on answering.
    opened_sha = sha(opened)
    for w in call("Windows")[0]:
        try:
            answer = subprocess.run(["gdbus", "call", "--session", "--dest", NAME, "--object-path", w, "--method",
                                     NAME + ".Window.SaveAs"], env=env, capture_output=True, text=True,
                                    timeout=30).stdout.strip()
        except subprocess.TimeoutExpired:
            answer = "no answer in 30 s"
        check(re.search(r"int16 -\d+", answer) is not None and sha(opened) == opened_sha,
              "the window's SaveAs is refused without a panel: %s" % answer)
    error, text = call_plain("SilentOpen", gvariant_list([uri(jpeg("after-save-as.jpg"))]))
    check(error == 0, "a silent open after SaveAs: %d %s" % (error, text))
    quick = os.path.join(work, "quick folder")
    os.makedirs(quick)
    sources = []
    for name in ("one.png", "it's \"two\".png"):
        sources.append(os.path.join(quick, name))
        Image.new("RGB", (32, 24), (200, 30, 60)).save(sources[-1])
    inverting = os.path.join(work, "invert.odbatch")
    with open(inverting, "wb") as f:
        f.write(keyed_batch([dict(action=5, active=True, name="Invert", controller="ODInvertBatchController")]))
    from urllib.parse import quote
    error, text = call_plain("QuickConvertFiles", gvariant_list(["file://" + quote(p) for p in sources]),
                             "file://" + quote(quick), uri(inverting))
    converted = os.path.join(quick, "Converted Files")
    deadline = time.time() + 120
    while time.time() < deadline and len(os.listdir(converted) if os.path.isdir(converted) else []) < 2:
        time.sleep(0.2)
    written = sorted(os.listdir(converted)) if os.path.isdir(converted) else []
    check(error == 0 and len(written) == 2, "quick convert writes both files: %d %s %s" % (error, text, written))
    time.sleep(0.5)  # the last file's bytes
    for name in written:
        with Image.open(os.path.join(converted, name)) as im:
            r, g, b = im.convert("RGB").getpixel((16, 12))
            check(abs(r - 55) < 12 and abs(g - 225) < 12 and abs(b - 195) < 12, "%s inverted: %s" % (name, (r, g, b)))
    error, text = call_plain("QuickConvertFiles", gvariant_list(["file://" + quote(sources[0])]),
                             uri(os.path.join(work, "nowhere")), "''")
    check(error == -43 and "destination folder" in text and "AppleScript" not in text and "source" not in text,
          "quick convert into no folder: %d %s" % (error, text))
    # A batch file that cannot be read is answered at once, with no alert and nothing written.
    unreadable = os.path.join(work, "unreadable.odbatch")
    with open(unreadable, "wb") as f:
        f.write(b"\0\0 no batch list here")
    error, text = call_plain("QuickConvertFiles", gvariant_list(["file://" + quote(sources[0])]),
                             "file://" + quote(quick), uri(unreadable))
    check(error == -50 and text == "The batch file cannot be read: unreadable.odbatch" and
          sorted(os.listdir(converted)) == written, "an unreadable batch file: %d %s" % (error, text))
    # With a batch file the answer comes when the job has ended; a second job meanwhile
    # is refused.
    many = os.path.join(work, "many")
    os.makedirs(many)
    big = []
    for n in range(40):
        big.append(os.path.join(many, "p%02d.jpg" % n))
        Image.new("RGB", (3000, 2000), (n * 6, 90, 30)).save(big[-1], quality=90)
    first = subprocess.Popen(["gdbus", "call", "--session", "--dest", NAME, "--object-path", "/com/quenbright/ordalith9",
                              "--method", NAME + ".QuickConvertFiles", gvariant_list([uri(p) for p in big]),
                              uri(many), uri(inverting)], env=env, stdout=subprocess.PIPE, text=True)
    many_out = os.path.join(many, "Converted Files")
    deadline = time.time() + 60
    while time.time() < deadline and not os.path.isdir(many_out):
        time.sleep(0.05)
    busy_error, busy_text = call_plain("QuickConvertFiles", gvariant_list([uri(big[0])]), uri(many), uri(inverting))
    still_running = first.poll() is None
    first_answer = first.communicate(timeout=280)[0]
    done = sorted(os.listdir(many_out)) if os.path.isdir(many_out) else []
    check("int16 0" in first_answer and len(done) == 40,
          "the batch answer follows the job: %s %d files" % (first_answer.strip(), len(done)))
    check(not still_running or (busy_error == -1713 and busy_text == "Task is already in progress"),
          "a second job meanwhile: %d %s" % (busy_error, busy_text))

    # The file managers' verbs of ordalith-action: the answer comes after the job.
    via = os.path.join(work, "via action")
    os.makedirs(via)
    for n in range(3):
        Image.new("RGB", (32, 24), (200, 30, 60)).save(os.path.join(via, "v%d.jpg" % n))
    r = action("quick-convert", "--in-folder", via, "--batch", inverting,
               *[os.path.join(via, "v%d.jpg" % n) for n in range(3)])
    via_out = os.path.join(via, "Converted Files")
    done = sorted(os.listdir(via_out)) if os.path.isdir(via_out) else []
    check(r.returncode == 0 and len(done) == 3, "quick-convert verb: %d %s %s" % (r.returncode, r.stderr, done))
    for name in done:
        with Image.open(os.path.join(via_out, name)) as im:
            r_, g_, b_ = im.convert("RGB").getpixel((16, 12))
            check(abs(r_ - 55) < 16 and abs(g_ - 225) < 16, "%s inverted by the verb: %s" % (name, (r_, g_, b_)))
    r = action("quick-convert", os.path.join(via, "v0.jpg"))
    check(r.returncode == 1 and "-43" in r.stderr, "quick-convert without a folder: %s" % r.stderr)
    r = action("rename", os.path.join(via, "gone.jpg"))
    check(r.returncode == 1 and "-1702" in r.stderr, "rename of nothing: %s" % r.stderr)

    # The application's other commands: a URL of another scheme is refused, a file is
    # shown in a browser, a silent open reports its failure instead of an alert.
    error, text = call_plain("OpenURL", "'file:///etc/passwd'")
    check(error == -1702, "file URL refused: %d %s" % (error, text))
    # A web URL is taken, its name kept inside; the answer waits for the download and
    # carries its failure (no such host).
    error, text = call_plain("OpenURL", "'https://example.invalid/../../x'")
    check(error == -36 and text and not os.path.exists(os.path.join(work, "x")),
          "a web URL is taken, its failure answered: %d %s" % (error, text))
    # The file is shown in a browser: what "Windows" lists besides is a browser window, and
    # the document windows stay as they were.
    before_windows = call("Windows")[0]
    error, text = call_plain("Browser", "'%s'" % ("file://" + quote(sources[0])))
    after_windows = call("Windows")[0]
    kinds = [subprocess.run(["gdbus", "call", "--session", "--dest", NAME, "--object-path", w, "--method",
                             NAME + ".Window.GetWindowType"], env=env, capture_output=True, text=True,
                            timeout=60).stdout.strip() for w in after_windows if w not in before_windows]
    check(error == 0 and set(before_windows) <= set(after_windows) and all("'browser'" in k for k in kinds),
          "Browser shows the file: %d %s (windows %s, then %s: %s)" % (error, text, before_windows, after_windows,
                                                                      kinds))
    # A plain path is no file URI: refused with a text, never taken as done.
    error, text = call_plain("Browser", "'%s'" % sources[0].replace("'", "\\'"))
    check(error == -1702 and "file URI" in text, "Browser refuses a plain path: %d %s" % (error, text))
    broken = os.path.join(work, "broken.jpg")
    with open(broken, "wb") as f:
        f.write(b"\xff\xd8\xff\xe0 not really a picture")
    error, text = call_plain("SilentOpen", gvariant_list([uri(broken)]))
    check(error != 0, "a silent open of a broken file reports it: %d %s" % (error, text))
    error, text = call_plain("SilentOpen", gvariant_list([uri(os.path.join(work, "gone.jpg"))]))
    check(error == -1702, "a silent open of nothing: %d %s" % (error, text))

    # The workflow actions.
    stamped = jpeg("stamped.jpg")
    r = action("stampcaption", "--caption", "X", stamped)
    meta = exif_json(stamped)
    described = {k for k in meta if k not in ("SourceFile", "CodedCharacterSet", "ApplicationRecordVersion", "XMPToolkit")}
    check(r.returncode == 0 and meta.get("Caption-Abstract") == "X" and described <= {"Caption-Abstract", "Description"},
          "stampcaption writes only the caption: %s %s" % (r.stderr, meta))
    a, b, c = jpeg("a.jpg"), jpeg("b.JPG"), os.path.join(work, "c.png")
    Image.new("RGB", (16, 16)).save(c)
    hashes = [sha(p) for p in (a, b, c)]
    r = action("quarterturn", "--direction", "0", a, b, c)
    # The PNG is named as not turned, and the run does not succeed.
    check(r.returncode == 1 and r.stdout.split() == [a, b] and c + " is not turned" in r.stderr,
          "quarterturn prints the files it turned and names the one it cannot: %s %s" % (r.stdout, r.stderr))
    check([sha(p) != h for p, h in zip((a, b, c), hashes)] == [True, True, False], "a.jpg and b.JPG turned")
    r = action("husker")
    check(r.returncode == 2 and "given no file" in r.stderr, "no input: said, nothing sent: %s" % r.stderr)
    r = action("recaster", "--list")
    indices = [int(line.split("\t")[0]) for line in r.stdout.splitlines()]
    check(r.returncode == 0 and indices and not {1, 8, 17, 18, 24, 34, 38, 54, 55, 74} & set(indices),
          "recaster menu: %s" % indices)

    # A command on a photo another program holds past the wait changes nothing and names
    # it as in use.
    kept_photo = jpeg("kept.jpg")
    kept_sum, kept_dated = sha(kept_photo), os.stat(kept_photo).st_mtime_ns
    with open(kept_photo, "rb") as holder:
        fcntl.flock(holder, fcntl.LOCK_EX)
        _, error, text = call("SetFileIptc", uri(kept_photo), gvariant_list(full))
    check(error == -47 and "in use by another program" in text and kept_photo in text,
          "SetFileIptc of a photo held past the wait: %d %s" % (error, text))
    check(sha(kept_photo) == kept_sum and os.stat(kept_photo).st_mtime_ns == kept_dated,
          "a photo held past the wait kept its bytes and dates")

    # Calls waiting for a photo another program holds, and one waiting for its dialog, when
    # the program is told to end (SIGTERM): each gets a failure that names the quit, never
    # no answer, and the photo keeps its bytes and dates. While the dialog is up, an open
    # answers at once that a question waits, opening nothing.
    held_photo, renamed = jpeg("held.jpg"), jpeg("renamed.jpg")
    held_sum, held_dated = sha(held_photo), os.stat(held_photo).st_mtime_ns
    windows_before = []
    with open(held_photo, "rb") as holder:
        fcntl.flock(holder, fcntl.LOCK_EX)
        # The waiting calls go out on one connection, followed by a plain call: its answer
        # means the program has taken every call before it, so none reaches the bus only
        # after the program has gone (as a separate gdbus process, late on a loaded
        # machine, would).
        bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
        answers = {}

        def send(method, *arguments):
            interface, _, member = (NAME + "." + method).rpartition(".")
            bus.call(NAME, PATH, interface, member, GLib.Variant.parse(None, "(%s%s)" % (", ".join(arguments), "," if len(arguments) == 1 else "")),
                     None, Gio.DBusCallFlags.NO_AUTO_START, 30000, None,
                     lambda source, result: answers.__setitem__(method, answer_of(source, result)))

        def answer_of(source, result):
            try:
                return str(source.call_finish(result).unpack())
            except GLib.Error as e:
                return e.message

        quoted = "'%s'" % uri(held_photo)
        send("Services.SetFileDateToExifDate", gvariant_list([uri(held_photo)]))
        send("SetFileIptc", quoted, gvariant_list(full))
        send("RenameFilesWithDialog", gvariant_list([uri(renamed)]))
        bus.call_sync(NAME, PATH, NAME, "Windows", None, None, Gio.DBusCallFlags.NO_AUTO_START, 10000, None)
        deadline = time.time() + 3
        opened = (0, "")
        while time.time() < deadline:
            # Until the dialog is up the photo opens (once: again it is the window shown).
            windows_before = call("Windows")[0]
            opened = call_plain("Open", gvariant_list([uri(renamed)]))
            if opened[0] != 0:
                break
            time.sleep(0.1)
        check(opened[0] == -1713 and "question" in opened[1] and call("Windows")[0] == windows_before,
              "an open while a dialog is up says a question waits and opens nothing: %d %s" % opened)
        app.terminate()
        context, waited_until = GLib.MainContext.default(), time.time() + 60
        while len(answers) < 3 and time.time() < waited_until:
            context.iteration(False) or time.sleep(0.05)
        for method in ("Services.SetFileDateToExifDate", "SetFileIptc", "RenameFilesWithDialog"):
            answered = answers.get(method, "no answer within 60 s")
            check("quit" in answered and "NoReply" not in answered,
                  "%s waiting at the end is answered with the quit: %r" % (method, answered))
        app.wait(timeout=30)
    check(sha(held_photo) == held_sum and os.stat(held_photo).st_mtime_ns == held_dated,
          "the held photo kept its bytes and dates")
finally:
    bus_support.end_program(app)

bus_support.finish(check, work)
