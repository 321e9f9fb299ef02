"""The browser's menus with the first of three small photos selected (clicked where the
screen shows its thumbnail): each item of the menu bar chosen in turn on a fresh window
shows an effect (a window or dialog, the title, the window's picture, its name or check
mark, the clipboard, a file) or is disabled, and the program stays up. The selected photo
carries what the metadata items work on (an EXIF orientation, dates, a GPS position, IPTC,
XMP and Microsoft fields, a comment, file tags and a sidecar), and for the items that copy or turn
it ExifTool (or the file's KML, date and attributes) shows the work done. The walk without
a selection is menu_walk_browser. Its behaviour does not depend on the pictures' size or
count: three small ones serve."""

import hashlib
import os
import shutil
import subprocess

from journey import main, require_tools
from menu_walk import (Wrong, aliased, browser_fixture, copied_file_named, duplicated, titled_enclosing_folder,
                       walk_browser)
from menu_walk_effects import BROWSER_SELECTION

# Enabled items that still change nothing on the photos (JPEGs whose first carries
# dates, a position, IPTC, XMP, a comment, file attributes and a sidecar), and why.
KNOWN = {
    ('File', 'Sort into Subfolders', 'By Name Prefix'): "a prefix makes a group only when two files share it, "
                                                        "and one photo is selected",
    ('File', 'Sort into Subfolders', 'By QR Code'): "the photo holds no QR code, and files before the first "
                                                    "code stay where they are",
    ('Image', 'Remove Resource Fork'): "the photo has no resource fork nor custom icon: there is nothing to "
                                       "remove, and the file is left untouched",
    ('Metadata', 'Dates', 'Interpolate Missing EXIF Dates'): "the one photo selected has its EXIF date: none "
                                                             "is missing",
}

# Items whose effect the walk may see or not: reported, never a failure.
EITHER = {}

# Items enabled by the photo's position that start another program.
SKIP = {
    ('GPS', 'Show in Google Maps'): "starts another program (the web browser)",
    ('GPS', 'Show in OpenStreetMap'): "starts another program (the web browser)",
}

# The selected photo's metadata, each field for the items that copy or turn it.
SELECTED_TAGS = [
    "-EXIF:DateTimeOriginal=2019:06:01 10:20:30", "-EXIF:CreateDate=2019:06:01 10:20:30",
    "-GPSLatitude=48.8584", "-GPSLatitudeRef=N", "-GPSLongitude=2.2945", "-GPSLongitudeRef=E",
    "-IPTC:Caption-Abstract=Harbour at dawn", "-IPTC:Headline=Harbour", "-IPTC:ObjectName=Dawn over the harbour",
    "-IPTC:OriginalTransmissionReference=harbour-0042", "-IPTC:DateCreated=2018:05:04", "-IPTC:TimeCreated=07:30:00",
    "-XMP-dc:Description=Harbour at dawn, in XMP", "-XMP-photoshop:Headline=Harbour in XMP",
    "-XMP-iptcCore:Location=Quay", "-XMP-iptcCore:CountryCode=FR", "-XMP-xmp:CreateDate=2017:03:02 10:11:12",
    "-IPTC:Keywords=quay", "-XMP-dc:Subject=quay", "-Comment=The photo's own comment", "-codedcharacterset=utf8",
    "-EXIF:XPTitle=Boats at the quay",
]


# The file manager's comment on the selected photo: one caption, three keywords (split at
# the commas and semicolons, the blanks trimmed).
COMMENT = "A comment kept by the file manager; boats, at the quay "
COMMENT_KEYWORDS = ["A comment kept by the file manager", "boats", "at the quay"]


def metadata_fixture(folder):
    """The walk's three photos, the first (the one selected) made once with an EXIF
    orientation (its pixels stored turned), dates, a GPS position, IPTC and XMP fields, a
    comment, a file comment and tags in its extended attributes, and an XMP sidecar file
    of its own beside it; later starts copy it."""
    import photos
    path = browser_fixture(folder)
    made = os.path.join(folder, ".walk-selected")
    first = os.path.join(path, "IMG_00000.jpg")
    if not os.path.isdir(made):
        os.makedirs(made)
        photo = os.path.join(made, "IMG_00000.jpg")
        photos.save_photo(photo, photos.marked_picture(320, 240, 0), orientation=6)
        subprocess.run(["exiftool", "-q", "-overwrite_original", *SELECTED_TAGS, photo], check=True)
        # An EXIF preview of its own, for the item that removes it.
        preview = os.path.join(folder, "preview.jpg")
        photos.marked_picture(160, 120, 0).save(preview, quality=80)
        subprocess.run(["exiftool", "-q", "-overwrite_original", "-ThumbnailImage<=" + preview, photo], check=True)
        os.unlink(preview)
        # The sidecar holds only fields of its own, so that one written anew from the
        # photo's fields shows what it took from them.
        subprocess.run(["exiftool", "-q", "-XMP-dc:Title=Dawn, from the sidecar", "-XMP-xmp:Rating=3",
                        "-o", os.path.join(made, "IMG_00000.xmp")], check=True)
        os.setxattr(photo, "user.xdg.comment", COMMENT.encode())
        os.setxattr(photo, "user.xdg.tags", b"harbour,dawn")
    os.unlink(first)
    for name in os.listdir(made):
        shutil.copy2(os.path.join(made, name), os.path.join(path, name))
    return path


# The walk's folder as metadata_fixture makes it.
SELECTED_FOLDER = ("IMG_00000.jpg", "IMG_00000.xmp", "IMG_00001.jpg", "IMG_00002.jpg")


def _selected_as_made(folder):
    return os.path.join(os.path.dirname(folder), ".walk-selected", "IMG_00000.jpg")


def read_tags(folder, name="IMG_00000.jpg"):
    """The selected photo's fields as ExifTool reads them, by group and name (numbers as
    numbers); empty while the photo is not there (an item renamed or rewrote it)."""
    import json
    r = subprocess.run(["exiftool", "-j", "-n", "-G1", "-a", os.path.join(folder, name)], capture_output=True,
                       text=True)
    return json.loads(r.stdout)[0] if r.returncode == 0 and r.stdout.strip() else {}


def field_is(tag, *wanted):
    """A verdict: the photo's field is one of the values wanted (its start, for a date)."""
    def check(folder):
        found = read_tags(folder).get(tag)
        if any(str(found).startswith(w) for w in wanted):
            return ""
        return "%s is %r, not %s" % (tag, found, " or ".join(map(repr, wanted)))
    check.judged_by = "ExifTool: %s is %s" % (tag, " or ".join(wanted))
    return check


def keywords_hold(*words):
    def check(folder):
        found = read_tags(folder).get("IPTC:Keywords")
        found = found if isinstance(found, list) else [found]
        missing = [w for w in words if w not in found]
        return "the IPTC keywords %r lack %s" % (found, missing) if missing else ""
    check.judged_by = "ExifTool: the IPTC keywords hold %s" % ", ".join(words)
    return check


def tags_attribute_holds(word):
    def check(folder):
        try:
            tags = os.getxattr(os.path.join(folder, "IMG_00000.jpg"), "user.xdg.tags").decode()
        except OSError as e:
            tags = "(none: %s)" % e
        return "" if word in tags.replace(";", ",").split(",") else "the file's tags are %r, without %r" % (tags, word)
    check.judged_by = "the file's user.xdg.tags attribute holds %s" % word
    return check


def turned_upright(folder):
    """The photo stored upright with orientation 1, its pixels those of jpegtran's
    clockwise quarter turn of the photo as it was made (orientation 6)."""
    import tempfile

    import numpy
    from PIL import Image
    tags = read_tags(folder)
    size, orientation = (tags.get("File:ImageWidth"), tags.get("File:ImageHeight")), tags.get("IFD0:Orientation", 1)
    if size != (320, 240) or orientation != 1:
        return "the photo is stored %s with orientation %s, not 320 x 240 upright" % (size, orientation)
    made = os.path.join(os.path.dirname(folder), ".walk-selected", "IMG_00000.jpg")
    with tempfile.TemporaryDirectory() as scratch:
        turned = os.path.join(scratch, "turned.jpg")
        subprocess.run(["jpegtran", "-rotate", "90", "-perfect", "-copy", "none", "-outfile", turned, made],
                       check=True, capture_output=True)
        expected = numpy.asarray(Image.open(turned).convert("RGB"), dtype=int)
    with Image.open(os.path.join(folder, "IMG_00000.jpg")) as im:
        found = numpy.asarray(im.convert("RGB"), dtype=int)
    if found.shape != expected.shape:
        return "the photo decodes %s, jpegtran's turn %s" % (found.shape, expected.shape)
    difference = float(numpy.abs(found - expected).mean())
    if difference > 2:
        for name, other in (("upside down", numpy.rot90(expected, 2)),):
            if float(numpy.abs(found - other).mean()) <= 2:
                return "the photo is jpegtran's clockwise turn of the original %s" % name
        return "the photo's pixels differ from jpegtran's clockwise turn of the original by %.1f on average" % difference
    return ""


def kml_beside(folder):
    """A KML file beside the photo holds its position."""
    try:
        with open(os.path.join(folder, "IMG_00000.kml")) as f:
            kml = f.read()
    except OSError as e:
        return "no KML file beside the photo: %s" % e
    return "" if "<coordinates>2.2945" in kml and ",48.8584" in kml else "the KML file holds no position: %r" % kml[:300]


def file_date_from_exif(folder):
    """The file's modification date is the photo's EXIF capture date."""
    import time
    wanted = time.mktime((2019, 6, 1, 10, 20, 30, 0, 0, -1))
    found = os.stat(os.path.join(folder, "IMG_00000.jpg")).st_mtime
    return "" if abs(found - wanted) <= 2 else "the file's date is %s, not %s" % (time.ctime(found), time.ctime(wanted))


def renamed_to_reference(folder):
    """The photo renamed to its IPTC reference (ExifTool wrote it)."""
    names = sorted(os.listdir(folder))
    return "" if "harbour-0042.jpg" in names and "IMG_00000.jpg" not in names else \
        "the photo was not renamed to its IPTC reference: the folder holds %s" % names


def shown_as(transform, words):
    """A verdict: the selected photo as a viewer shows it (its EXIF orientation applied)
    is Pillow's transform of the photo as it was made, shown so: a lossless turn or
    mirror acts on what the user sees, whatever the orientation its pixels are stored
    with. What it did instead is named when it is another turn or mirror."""
    from PIL import Image, ImageOps
    from menu_walk import TRANSFORMS, apart, transformed

    def check(folder):
        made = os.path.join(os.path.dirname(folder), ".walk-selected", "IMG_00000.jpg")
        try:
            with Image.open(os.path.join(folder, "IMG_00000.jpg")) as im:
                found = ImageOps.exif_transpose(im).convert("RGB")
        except OSError as e:
            return "the photo cannot be read: %s" % e
        with Image.open(made) as im:
            shown = ImageOps.exif_transpose(im).convert("RGB")
        expected = transformed(shown, transform)
        if found.size == expected.size and apart(found, expected) <= 4:
            return ""
        instead = [w for name, w in TRANSFORMS
                   if transformed(shown, name).size == found.size and apart(found, transformed(shown, name)) <= 4]
        return "the photo shows %s x %s, not Pillow's %s of it%s" % (
            *found.size, words, " (it is its %s)" % instead[0] if instead else "")
    check.judged_by = "Pillow: the photo as shown (EXIF orientation applied) is the %s of the photo as made, as shown" % words
    return check


def _rewritten(folder):
    """Whether the selected photo's bytes are no longer those it was made with: a
    metadata item writes the whole file at once, so that what it holds then is its
    answer."""
    try:
        with open(os.path.join(folder, "IMG_00000.jpg"), "rb") as f, open(_selected_as_made(folder), "rb") as g:
            return f.read() != g.read()
    except OSError:
        return False


def written(tag, test, words):
    """A verdict: once the photo is rewritten, its field tag (ExifTool's, by group) passes
    test(value); another value then is the item's answer, and fails at once."""
    def check(folder):
        found = read_tags(folder).get(tag)
        if test(found):
            return ""
        said = "%s is %r, not %s" % (tag, found, words)
        return Wrong(said) if _rewritten(folder) else said
    check.judged_by = "ExifTool: %s is %s" % (tag, words)
    return check


def _starts(text):
    return lambda found: str(found).startswith(text)


# The stars of the Rating menu, the XMP rating each writes.
RATINGS = {"No Rating": 0, "\u2605": 1, "\u2605\u2605": 2, "\u2605\u2605\u2605": 3, "\u2605\u2605\u2605\u2605": 4,
           "\u2605\u2605\u2605\u2605\u2605": 5}
# The colours of the Label menu by the index the file's Finder information keeps (bits 1
# to 3 of its flags, a big-endian word at offset 8).
LABELS = {"None": 0, "Gray": 1, "Green": 2, "Purple": 3, "Blue": 4, "Yellow": 5, "Red": 6, "Orange": 7}
FINDER_INFO = "user.com.apple.FinderInfo"


def label_is(index, name):
    def check(folder):
        try:
            info = os.getxattr(os.path.join(folder, "IMG_00000.jpg"), FINDER_INFO)
        except OSError:
            info = b""
        found = (int.from_bytes(info[8:10], "big") & 0x0E) >> 1 if len(info) >= 10 else 0
        if found == index:
            return ""
        names = {i: n for n, i in LABELS.items()}
        said = "the photo's label is %s (%d), not %s" % (names.get(found), found, name)
        # The attribute is written at once: a label there is the item's answer.
        return Wrong(said) if len(info) >= 10 else said
    check.judged_by = "the file's Finder information attribute: the label %s (%d)" % (name, index)
    return check


def sorted_into(name_fits, words):
    """A verdict: the photo gone from its folder into one subfolder below it, whose path
    from the folder (a date's parts nest) passes name_fits."""
    def check(folder):
        first = "IMG_00000.jpg"
        holding = [os.path.relpath(where, folder) for where, _, names in os.walk(folder)
                   if where != folder and first in names]
        if os.path.exists(os.path.join(folder, first)) or len(holding) != 1:
            return "the photo is not in one subfolder of its folder: the folder holds %s" % sorted(os.listdir(folder))
        return "" if name_fits(holding[0]) else Wrong("the photo went into %r, not %s" % (holding[0], words))
    check.judged_by = "the file system: the photo moved into one subfolder, %s" % words
    return check


# What each preview item left, by the photo's bytes and attributes, its resource fork (the
# "._" file beside it, where the icon goes) and the pixels of its freedesktop thumbnail (the
# preview the desktop shows, turned by the turned items): the plain preview, the two turned
# ones and the rebuilt EXIF preview are four results.
PREVIEWS = {}


def _thumbnail(path):
    """The freedesktop thumbnail of the file (the session's home holds the walk's
    folder, menu_walk.walk_root), as Pillow reads its pixels; None when there is none."""
    import urllib.parse

    from PIL import Image
    home = os.path.dirname(os.path.dirname(os.path.dirname(path)))
    uri = "file://" + urllib.parse.quote(os.path.abspath(path))
    for size in ("large", "normal", "x-large", "xx-large"):
        thumb = os.path.join(home, ".cache", "thumbnails", size, hashlib.md5(uri.encode()).hexdigest() + ".png")
        try:
            with Image.open(thumb) as im:
                return im.convert("RGBA")
        except OSError:
            continue
    return None


def preview_written(item):
    """A verdict: the photo with its attributes, resource fork and thumbnail is another
    than as made, and than what every other preview item left; one that left another's
    result fails at once naming it."""
    def check(folder):
        path, fork = os.path.join(folder, "IMG_00000.jpg"), os.path.join(folder, "._IMG_00000.jpg")
        digest = hashlib.sha1()
        for part in (path, fork):
            if os.path.exists(part):
                with open(part, "rb") as f:
                    digest.update(part.encode() + f.read())
        for name in sorted(os.listxattr(path)):
            digest.update(name.encode() + b"=" + os.getxattr(path, name))
        thumbnail = _thumbnail(path)
        if thumbnail is not None:
            digest.update(repr(thumbnail.size).encode() + thumbnail.tobytes())
        if not _rewritten(folder) and not os.path.exists(fork) and thumbnail is None and \
                not set(os.listxattr(path)) - set(os.listxattr(_selected_as_made(folder))):
            return "the photo is as made"
        other = PREVIEWS.setdefault(digest.hexdigest(), item)
        return "" if other == item else Wrong("the photo holds what %s left" % " > ".join(other))
    check.judged_by = "the file system and Pillow: the photo's bytes, attributes, resource fork and thumbnail " \
                      "another than as made and than the other preview items' results"
    return check


def no_preview(folder):
    """The photo holds no EXIF preview any more."""
    return "" if "IFD1:ThumbnailLength" not in read_tags(folder) else "the photo still holds an EXIF preview"


def no_maker_note(folder):
    """No maker note is left in the photo."""
    left = [t for t in read_tags(folder) if "MakerNote" in t]
    return "" if not left else "the photo still holds %s" % left


def locked(folder):
    """The photo locked: its owner may no longer write it."""
    mode = os.stat(os.path.join(folder, "IMG_00000.jpg")).st_mode
    return "" if not mode & 0o200 else "the photo is still writable (mode %o)" % mode


def _dates(path):
    """The file's birth and modification times (stat's %W and %Y)."""
    r = subprocess.run(["stat", "-c", "%W %Y", path], capture_output=True, text=True)
    born, modified = (int(n) for n in r.stdout.split())
    return born, modified


def modified_when_made(folder):
    """The photo's modification date is its creation date (stat's birth time)."""
    born, modified = _dates(os.path.join(folder, "IMG_00000.jpg"))
    if born <= 0:
        return "the file system gives no creation date"
    return "" if abs(born - modified) <= 2 else "the photo was modified at %d, created at %d" % (modified, born)


def exif_date_from_creation(folder):
    """The photo's EXIF capture date is the day its file was created (the walk's start)."""
    import time
    born, _ = _dates(os.path.join(folder, "IMG_00000.jpg"))
    wanted = time.strftime("%Y:%m:%d", time.localtime(born))
    found = str(read_tags(folder).get("ExifIFD:DateTimeOriginal"))
    if found.startswith(wanted):
        return ""
    said = "the EXIF capture date is %s, not of the file's creation (%s)" % (found, wanted)
    return Wrong(said) if _rewritten(folder) else said


def other_than_xmp_holds(value, words):
    """A verdict: a field of the photo outside XMP (IPTC, EXIF) holds value, which only
    its XMP held as made."""
    def check(folder):
        tags = read_tags(folder)
        if any(not k.startswith("XMP") and str(v).startswith(value) for k, v in tags.items()):
            return ""
        return "no field outside the photo's XMP holds %r" % value
    check.judged_by = "ExifTool: a field outside the photo's XMP holds %s (%s)" % (words, value)
    return check


def xmp_holds(value, words):
    """A verdict: an XMP field of the photo holds value, which only its EXIF held as made."""
    def check(folder):
        tags = read_tags(folder)
        return "" if any(k.startswith("XMP") and str(v).startswith(value) for k, v in tags.items()) else \
            "no XMP field of the photo holds %r" % value
    check.judged_by = "ExifTool: an XMP field of the photo holds %s (%s)" % (words, value)
    return check


def new_file_holds(data, words):
    """A verdict: a new file in the photos' folder holds the bytes data."""
    def check(folder):
        for name in sorted(set(os.listdir(folder)) - set(SELECTED_FOLDER)):
            path = os.path.join(folder, name)
            if os.path.isfile(path):
                with open(path, "rb") as f:
                    if data in f.read():
                        return ""
        return "no new file beside the photo holds %s: the folder holds %s" % (words, sorted(os.listdir(folder)))
    check.judged_by = "the file system: a new file beside the photo holds %s" % words
    return check


def keywords_are(words):
    """A verdict: the photo's IPTC keywords are words, in that order (its own keyword
    replaced); another list in the rewritten photo is the item's answer."""
    def check(folder):
        found = read_tags(folder).get("IPTC:Keywords")
        found = found if isinstance(found, list) else [] if found is None else [found]
        if found == words:
            return ""
        said = "the IPTC keywords are %r, not %r" % (found, words)
        return Wrong(said) if _rewritten(folder) else said
    check.judged_by = "ExifTool: the IPTC keywords are %s" % ", ".join(map(repr, words))
    return check


def _sidecar_rewritten(folder):
    """Whether the sidecar's bytes are no longer those it was made with."""
    try:
        with open(os.path.join(folder, "IMG_00000.xmp"), "rb") as f, \
                open(os.path.join(os.path.dirname(_selected_as_made(folder)), "IMG_00000.xmp"), "rb") as g:
            return f.read() != g.read()
    except OSError:
        return True


def sidecar_from_photo(folder):
    """The sidecar given the photo's fields it lacked: its IPTC reference (which only the
    photo's IPTC holds), beside the sidecar's own title, kept over the photo's object name."""
    tags = read_tags(folder, "IMG_00000.xmp")
    if not any(k.startswith("XMP") and v == "harbour-0042" for k, v in tags.items()):
        said = "the sidecar holds no field of the photo's IPTC (its reference harbour-0042)"
        # The item writes the sidecar alone: a photo rewritten is another item's work.
        return Wrong(said + ", and the photo was rewritten") if _rewritten(folder) else said
    if tags.get("XMP-dc:Title") != "Dawn, from the sidecar":
        return Wrong("the sidecar's own title became %r" % tags.get("XMP-dc:Title"))
    return ""


sidecar_from_photo.judged_by = ("ExifTool: the sidecar holds the photo's IPTC reference in XMP and keeps its own "
                                "title")


def _fields(tags):
    """The fields of the photo, without those of its file (name, dates, size) and of
    ExifTool."""
    return {k: v for k, v in tags.items() if k.split(":")[0] not in ("System", "ExifTool", "File", "Composite")
            and k != "SourceFile" or k == "File:Comment"}


def _stored_pixels(path):
    import numpy
    from PIL import Image
    with Image.open(path) as im:
        return numpy.asarray(im.convert("RGB"), dtype=int)


def _pixels_turned(folder):
    """What is wrong with the photo's stored pixels against those it was made with: empty
    when they are the same, whatever its metadata."""
    found, made = _stored_pixels(os.path.join(folder, "IMG_00000.jpg")), _stored_pixels(_selected_as_made(folder))
    if found.shape != made.shape:
        return "its pixels are stored %d x %d, turned from %d x %d" % (found.shape[1], found.shape[0], made.shape[1],
                                                                       made.shape[0])
    difference = float(abs(found - made).mean())
    return "" if difference <= 1 else "its pixels differ from those made by %.1f on average" % difference


def metadata_rebuilt(folder):
    """The photo rewritten with every field it was made with, each of the same value (the
    fields the rebuild adds aside), and its pixels those made."""
    if not _rewritten(folder):
        return Wrong("the photo is as made, and its sidecar rewritten") if _sidecar_rewritten(folder) else \
            "the photo is as made"
    made = _fields(read_tags(os.path.dirname(_selected_as_made(folder))))
    found = _fields(read_tags(folder))
    # ExifTool's rebuild writes the fields EXIF requires (the resolution, the chroma
    # positioning), its own JFIF version, and IPTC text without the marker that names its
    # character set: those are the rebuild's form, not the photo's values. Where the
    # preview lies in the file is its layout, not a value.
    changed = sorted(k for k in made if made[k] != found.get(k) and not k.startswith("JFIF:")
                     and k not in ("IPTC:CodedCharacterSet", "IFD1:ThumbnailOffset"))
    if changed:
        return Wrong("the rebuilt photo's fields differ from those made: %s" % ", ".join(
            "%s %r, not %r" % (k, found.get(k), made.get(k)) for k in changed[:6]))
    turned = _pixels_turned(folder)
    return Wrong("the rebuilt photo's " + turned) if turned else ""


metadata_rebuilt.judged_by = ("ExifTool and Pillow: the photo rewritten, every field of the same value as made, "
                              "its pixels those made")


def orientation_tag_corrected(folder):
    """The photo's orientation tag reset to 1 (upright) and its pixels left as stored:
    the tag is corrected, the picture not turned."""
    tags = read_tags(folder)
    if tags.get("IFD0:Orientation") != 1:
        said = "the photo's orientation is %r, not 1" % tags.get("IFD0:Orientation")
        return Wrong(said + " in the rewritten photo") if _rewritten(folder) else said
    turned = _pixels_turned(folder)
    return Wrong("the orientation is 1, yet " + turned + " (the photo was turned, not its tag corrected)") \
        if turned else ""


orientation_tag_corrected.judged_by = "ExifTool and Pillow: the orientation tag 1, the pixels stored as made"


def _folder_icon(folder):
    """The icon the program writes for the folder (its own data folder, by the MD5 of the
    folder's address, where the file manager's custom-icon entry points) and its path."""
    import urllib.parse
    home = os.path.dirname(os.path.dirname(folder))  # the photos' folder is in the home's walk root
    uri = "file://" + urllib.parse.quote(os.path.abspath(folder))
    return os.path.join(home, ".local", "share", "Ordalith", "Icons", hashlib.md5(uri.encode()).hexdigest() + ".png")


def folder_icon_of_photo(folder):
    """The folder's icon: a square PNG Pillow reads, the photo (as a viewer shows it)
    fitted (never enlarged) and centred on a clear ground."""
    import numpy
    from PIL import Image, ImageOps
    icon = _folder_icon(folder)
    try:
        with Image.open(icon) as im:
            found = im.convert("RGBA")
    except OSError as e:
        said = "no icon of the folder Pillow reads (%s): %s" % (os.path.basename(icon), e)
        # The item leaves the photo and its sidecar as they are: a change there is another
        # item's work.
        return Wrong(said + "; the photo or its sidecar changed instead") if _rewritten(folder) or \
            _sidecar_rewritten(folder) or os.path.exists(os.path.join(folder, "._IMG_00000.jpg")) or \
            set(os.listxattr(os.path.join(folder, "IMG_00000.jpg"))) != set(
                os.listxattr(_selected_as_made(folder))) else said
    if found.width != found.height:
        return Wrong("the folder's icon is %d x %d, not square" % found.size)
    box = found.getchannel("A").point(lambda a: 255 if a > 128 else 0).getbbox()
    if box is None:
        return Wrong("the folder's icon is clear")
    with Image.open(_selected_as_made(folder)) as im:
        shown = ImageOps.exif_transpose(im).convert("RGB")
        stored = im.convert("RGB")
    side, (width, height) = found.width, (box[2] - box[0], box[3] - box[1])
    if abs(box[0] + box[2] - side) > 2 or abs(box[1] + box[3] - side) > 2:
        return Wrong("the photo fills %s of the %d x %d icon, not its middle" % (box, side, side))
    inside = numpy.asarray(found.crop(box).convert("RGB").resize((64, 64)), dtype=int)
    d = None
    for picture in (shown, stored):
        # Fitted, never enlarged.
        scale = min(1.0, side / max(picture.size))
        if abs(width - picture.width * scale) > 2 or abs(height - picture.height * scale) > 2:
            continue
        d = float(abs(inside - numpy.asarray(picture.resize((64, 64)), dtype=int)).mean())
        if d <= 12:
            return "" if picture is shown else Wrong("the icon is the photo as stored, not turned as shown")
    if d is None:
        return Wrong("the photo fills %d x %d of the %d x %d icon, not the photo fitted" % (width, height, side, side))
    return Wrong("the folder's icon is not the photo (it differs by %.0f on average)" % d)


folder_icon_of_photo.judged_by = ("the file system and Pillow: the folder's icon a square PNG, the photo as shown "
                                  "fitted and centred on a clear ground")


# What a tool reads after an item, beyond the walk's seeing a file change.
IPTC = ("Metadata", "IPTC/XMP")
VERDICTS = {
    IPTC + ("Copy Reference to File Name",): renamed_to_reference,
    IPTC + ("Copy Comment to IPTC Caption",): field_is("IPTC:Caption-Abstract", "The photo's own comment"),
    IPTC + ("Copy IPTC Caption to Comment",): field_is("File:Comment", "Harbour at dawn"),
    IPTC + ("Copy Headline to Title",): field_is("IPTC:ObjectName", "Harbour"),
    IPTC + ("Copy Title to Caption",): field_is("IPTC:Caption-Abstract", "Dawn over the harbour"),
    IPTC + ("Copy EXIF Date to IPTC",): field_is("IPTC:DateCreated", "2019:06:01"),
    IPTC + ("Copy IPTC Date to EXIF",): field_is("ExifIFD:DateTimeOriginal", "2018:05:04"),
    IPTC + ("Copy XMP Create Date to EXIF",): field_is("ExifIFD:DateTimeOriginal", "2017:03:02"),
    IPTC + ("Copy Comment Attribute to Caption",): field_is("IPTC:Caption-Abstract",
                                                            "A comment kept by the file manager"),
    IPTC + ("Add Tags to Keywords",): keywords_hold("harbour", "dawn"),
    IPTC + ("Add Keywords to Tags",): tags_attribute_holds("quay"),
    ("Metadata", "Sidecars", "Copy XMP Sidecar File into JPG, TIF, PNG, webp"):
        field_is("XMP-dc:Title", "Dawn, from the sidecar"),
    ("Metadata", "Dates", "File Date from EXIF"): file_date_from_exif,
    ("EXIF", "Rotate JPEG by EXIF Orientation"): turned_upright,
    ("Image", "Flip Horizontal"): shown_as("FLIP_LEFT_RIGHT", "left-right mirror"),
    ("Image", "Flip Vertical"): shown_as("FLIP_TOP_BOTTOM", "top-bottom mirror"),
    ("Image", "Rotate 180\u00b0"): shown_as("ROTATE_180", "half turn"),
    ("Image", "Rotate Clockwise"): shown_as("ROTATE_270", "clockwise quarter turn"),
    ("Image", "Rotate Counterclockwise"): shown_as("ROTATE_90", "counterclockwise quarter turn"),
    ("EXIF", "Create KML File beside Each Image"): kml_beside,
    ("File", "Duplicate"): duplicated("IMG_00000.jpg", lambda folder: _selected_as_made(folder), SELECTED_FOLDER),
    ("File", "Make Alias"): aliased("IMG_00000.jpg", lambda folder: _selected_as_made(folder), SELECTED_FOLDER),
    IPTC + ("Copy File Name to Caption",): written("IPTC:Caption-Abstract", _starts("IMG_00000"),
                                                   "the file's name"),
    IPTC + ("Copy File Name to Headline",): written("IPTC:Headline", _starts("IMG_00000"), "the file's name"),
    IPTC + ("Copy File Name to Object Name",): written("IPTC:ObjectName", _starts("IMG_00000"), "the file's name"),
    IPTC + ("Copy File Name to Reference",): written("IPTC:OriginalTransmissionReference", _starts("IMG_00000"),
                                                     "the file's name"),
    IPTC + ("Copy File Name to End of Caption",): written(
        "IPTC:Caption-Abstract", lambda found: str(found).startswith("Harbour at dawn") and "IMG_00000" in str(found),
        "the caption followed by the file's name"),
    **{("Metadata", "Rating", stars): written("XMP-xmp:Rating", lambda found, n=n: int(found or 0) == n,
                                              "%d" % n) for stars, n in RATINGS.items()},
    **{("Metadata", "Label", name): label_is(index, name) for name, index in LABELS.items()},
    ("File", "Sort into Subfolders", "By Extension"): sorted_into(lambda n: n.lower() == "jpg", "named jpg"),
    ("File", "Sort into Subfolders", "By Date (YYYYMMDD)"): sorted_into(
        lambda n: len(n) == 8 and n.isdigit(), "named by a date of eight digits"),
    # (By Date nests the year, the month and the day.)
    **{("File", "Sort into Subfolders", by): sorted_into(lambda n: any(c.isdigit() for c in n), "named by a date")
       for by in ("By Date", "By Day", "By Month")},
    **{("Image", item): preview_written(("Image", item)) for item in (
        "Create Preview", "Create Preview Turned 90\u00b0", "Create Preview Turned 270\u00b0")},
    ("EXIF", "Rebuild EXIF Preview"): preview_written(("EXIF", "Rebuild EXIF Preview")),
    ("EXIF", "Remove EXIF Preview"): no_preview,
    ("EXIF", "Remove Maker Note"): no_maker_note,
    ("File", "Toggle Lock/Unlock State"): locked,
    ("Metadata", "Dates", "Modification Date from Creation Date"): modified_when_made,
    ("Metadata", "Dates", "EXIF Date from File Creation"): exif_date_from_creation,
    IPTC + ("Copy XMP IPTC to Other IPTC Tags",): other_than_xmp_holds("Quay", "the XMP location"),
    ("EXIF", "Synchronize EXIF to XMP"): xmp_holds("2019:06:01", "the EXIF capture date"),
    ("EXIF", "Export EXIF"): new_file_holds(b"2019:06:01", "the EXIF capture date"),
    IPTC + ("Copy Comment Attribute to Keywords",): keywords_are(COMMENT_KEYWORDS),
    # The Microsoft title (XPTitle) is the IPTC object name.
    IPTC + ("Copy Microsoft Tags to IPTC",): written("IPTC:ObjectName", lambda found: found == "Boats at the quay",
                                                     "the Microsoft title 'Boats at the quay'"),
    ("Metadata", "Sidecars", "Create XMP Sidecar File"): sidecar_from_photo,
    ("Metadata", "Sidecars", "Rebuild Metadata"): metadata_rebuilt,
    ("EXIF", "Correct Orientation Tags"): orientation_tag_corrected,
    ("Image", "Add Image as Folder Icon"): folder_icon_of_photo,
}

# What another program pastes after the copy.
STATES = {("Edit", "Copy"): copied_file_named("IMG_00000.jpg"), ("Go", "Enclosing Folder"): titled_enclosing_folder}


def journey():
    require_tools("xclip", "exiftool", "jpegtran")
    walk_browser("browser with a selection", select=True, skip=SKIP, known=KNOWN, either=EITHER,
                 fixture=metadata_fixture, verdicts=VERDICTS, states=STATES, expect=BROWSER_SELECTION)


if __name__ == "__main__":
    main(journey)
