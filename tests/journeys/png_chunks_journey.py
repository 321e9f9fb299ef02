"""A PNG made by ImageMagick with gAMA, cHRM, bKGD, tIME and its two date keys (tEXt
date:create and date:modify), to which ExifTool adds an ICC profile (iCCP, which
ImageMagick leaves out beside gAMA), EXIF (eXIf), XMP and a time stamp of its choosing
(ImageMagick writes tIME only in some environments), opened with colour matching off (so that the pixels keep the file's colours; with matching
on the profile is merged into the pixels at opening and the file says sRGB instead, as
the save road tests check), inverted (Adjust > Invert) and saved over itself with
Control-S, still carries every one of those chunks with the same contents and keys:
pngcheck -t lists the same chunks and text, the profile is byte for byte the one
embedded, ExifTool reads the same tags (exiftool -a), no comment made of the keys appears,
and the pixels are the inverted source's (Pillow)."""

import os
import plistlib
import re
import subprocess

from journey import Session, full_size, main, require_tools, wait_until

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


def invert_and_save(matching, side):
    """The source opened (colour matching on or off in the preferences), inverted and
    saved with Control-S: its chunk entries and tags before and after, whether the
    pixels are the inverted source's and whether the profile stayed byte for byte."""
    from PIL import Image, ImageChops
    with Session(accessibility=True) as s:
        source = os.path.join(s.work, "magick.png")
        make_source(source, side)
        before, tags = chunk_lines(source), tags_of(source)
        for chunk in ("gAMA", "cHRM", "bKGD", "tIME", "iCCP", "eXIf", "iTXt"):
            assert any(e.startswith(chunk) for e in before), "no %s made: %s" % (chunk, before)
        assert sum("keyword: date:" in e for e in before) == 2, before
        with Image.open(source) as im:
            inverted = ImageChops.invert(im.convert("RGB"))
        icc = profile_of(source)
        prefs = os.path.join(s.home, ".config", "Ordalith", "com.quenbright.ordalith9.plist")
        os.makedirs(os.path.dirname(prefs), exist_ok=True)
        with open(prefs, "wb") as f:
            # The parameter record stores colour matching under its own key.
            plistlib.dump({"universal prefs valid": 1, "display use color matching": int(matching)}, f)

        s.launch(source)
        win = s.wait_window("magick.png")
        s.menu(win, "Adjust", "Invert")
        s.wait_title(win, r"\*")
        stamp = os.stat(source).st_mtime_ns
        s.key(win, "ctrl+s")
        wait_until(lambda: os.stat(source).st_mtime_ns != stamp and not re.search(r"\*", s.title(win)), 60,
                   "the saved file")
        with Image.open(source) as im:
            assert "Comment" not in im.text, "a comment made of the keys: %r" % im.text
            diff = ImageChops.difference(im.convert("RGB"), inverted).getextrema()
        return before, tags, chunk_lines(source), tags_of(source), max(d[1] for d in diff) <= 1, profile_of(source) == icc


def journey():
    require_tools("convert", "pngcheck", "exiftool")
    side = "1200x800" if full_size() else "60x40"

    before, tags, after, again, inverted, same_profile = invert_and_save(False, side)
    assert after == before, "chunks before:\n%s\nafter:\n%s" % ("\n".join(before), "\n".join(after))
    assert same_profile, "the ICC profile changed"
    assert again == tags, "ExifTool before:\n%s\nafter:\n%s" % ("\n".join(tags), "\n".join(again))
    assert inverted, "the saved pixels are not the inverted source's"


if __name__ == "__main__":
    main(journey)
