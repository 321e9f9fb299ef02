"""A PNG made by ImageMagick with gAMA, cHRM, bKGD, tIME and its two date keys (tEXt
date:create and date:modify), to which ExifTool adds an ICC profile (iCCP, which
ImageMagick leaves out beside gAMA), EXIF (eXIf), XMP and a time stamp of its choosing
(ImageMagick writes tIME only in some environments), opened with colour matching off and
on, inverted (Adjust > Invert) and saved over itself with Control-S, still carries every
one of those chunks with the same contents and keys: pngcheck -t lists the same chunks
and text, the profile is byte for byte the one embedded, ExifTool reads the same tags
(exiftool -a), no comment made of the keys appears. The pixels are the inverted source's
(Pillow) with matching off and on alike: matching converts the picture for the screen
only, and the file keeps its own samples under its profile."""

import os
import plistlib
import re
import subprocess

from journey import Session, full_size, idle_doom, main, require_tools, wait_until

PROFILE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "Resources", "Profiles",
                      "adobeRGB.icc")


def chunk_lines(path):
    """pngcheck -t's entry for each chunk but the image data: its type, what follows its
    length and its detail lines, sorted (the writer may order them otherwise). Offsets,
    lengths and the compressed profile's size follow from the compression."""
    out = subprocess.run(["pngcheck", "-vt", path], capture_output=True, text=True)
    assert out.returncode == 0, out.stdout[-800:]
    entries, current = [], None
    for line in out.stdout.splitlines():
        m = re.match(r"\s+chunk (\w{4}) at offset \S+, length \d+(.*)", line)
        if m:
            current = None if m.group(1) in ("IDAT", "IEND") else [m.group(1) + m.group(2)]
            if current is not None:
                entries.append(current)
        elif current is not None and line.startswith("    ") and "compressed profile" not in line:
            current.append(line.strip())
    return sorted("\n".join(e) for e in entries)


def tags_of(path):
    out = subprocess.run(["exiftool", "-a", "-G1", "-s", "-PNG:all", "-EXIF:all", "-XMP:all",
                          "-ICC_Profile:ProfileDescription", path], capture_output=True, text=True, check=True)
    return sorted(out.stdout.splitlines())


def profile_of(path):
    from PIL import Image
    with Image.open(path) as im:
        return im.info.get("icc_profile")


def make_source(path, side):
    subprocess.run(["convert", "-size", side, "gradient:red-blue", "-define", "png:include-chunk=gAMA,cHRM,bKGD,tIME,date",
                    path], check=True)
    subprocess.run(["exiftool", "-q", "-overwrite_original", "-ICC_Profile<=" + PROFILE, "-EXIF:Make=Harbourcam",
                    "-EXIF:Artist=Ann", "-XMP-dc:Title=Harbour", "-PNG:ModifyDate=2025:06:07 08:09:10", path],
                   check=True)


def invert_and_save(s, matching, side):
    """The source opened (colour matching on or off in the preferences), inverted and
    saved with Control-S: its chunk entries and tags before and after, whether the
    pixels are the inverted picture the window showed and whether the profile stayed
    byte for byte. The program is quit afterwards (one accessibility bus serves both)."""
    from PIL import Image, ImageChops
    name = "magick-%s.png" % ("on" if matching else "off")
    source = os.path.join(s.work, name)
    make_source(source, side)
    before, tags = chunk_lines(source), tags_of(source)
    for chunk in ("gAMA", "cHRM", "bKGD", "tIME", "iCCP", "eXIf", "iTXt"):
        assert any(e.startswith(chunk) for e in before), "no %s made: %s" % (chunk, before)
    assert sum("keyword: date:" in e for e in before) == 2, before
    icc = profile_of(source)
    with Image.open(source) as im:
        expected = im.convert("RGB")
    expected = ImageChops.invert(expected)
    prefs = os.path.join(s.home, ".config", "Ordalith", "com.quenbright.ordalith9.plist")
    os.makedirs(os.path.dirname(prefs), exist_ok=True)
    with open(prefs, "wb") as f:
        # The parameter record stores colour matching under its own key.
        plistlib.dump({"universal prefs valid": 1, "display use color matching": int(matching)}, f)

    app = s.launch(source)
    win = s.wait_window(re.escape(name))
    s.menu(win, "Adjust", "Invert")
    s.wait_title(win, r"\*")
    stamp = os.stat(source).st_mtime_ns
    s.key(win, "ctrl+s")
    saved = lambda: os.stat(source).st_mtime_ns != stamp and not re.search(r"\*", s.title(win))  # noqa: E731
    wait_until(saved, 60, "the saved file", doomed=idle_doom(
        lambda: not saved(), lambda: "the program is idle with the file as it was or the title marked (%r)" % (
            s.title(win),), looks=3))
    with Image.open(source) as im:
        assert "Comment" not in im.text, "a comment made of the keys: %r" % im.text
        saved = im.convert("RGB")
    s.key(win, "ctrl+q")
    s.wait_exit(app)
    diff = ImageChops.difference(saved, expected).getextrema()
    return before, tags, chunk_lines(source), tags_of(source), max(d[1] for d in diff), profile_of(source) == icc


def journey():
    require_tools("convert", "pngcheck", "exiftool")
    side = "1200x800" if full_size() else "60x40"

    with Session(accessibility=True) as s:
        results = [invert_and_save(s, matching, side) for matching in (False, True)]
    for matching, result in zip((False, True), results):
        label = "matching on" if matching else "matching off"
        before, tags, after, again, difference, same_profile = result
        assert after == before, "%s: chunks before:\n%s\nafter:\n%s" % (label, "\n".join(before), "\n".join(after))
        assert same_profile, "%s: the ICC profile changed" % label
        assert again == tags, "%s: ExifTool before:\n%s\nafter:\n%s" % (label, "\n".join(tags), "\n".join(again))
        assert difference <= 1, \
            "%s: the saved pixels are not the inverted picture the window showed (up to %d apart)" % (label, difference)


if __name__ == "__main__":
    main(journey)
