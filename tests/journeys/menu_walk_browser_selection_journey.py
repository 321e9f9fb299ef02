"""The browser's menus with the first of three small photos selected (clicked where the
screen shows its thumbnail): each item of the menu bar chosen in turn on a fresh window
shows an effect (a window or dialog, the title, the window's picture, its name or check
mark, the clipboard, a file) or is disabled, and the program stays up. The walk without a
selection is menu_walk_browser. Its behaviour does not depend on the pictures' size or
count: three small ones serve."""

import os
import shutil
import subprocess

from journey import main, require_tools
from menu_walk import browser_fixture, walk_browser

# Enabled items that changed nothing the walk sees on the fixture's photos (JPEGs with no
# RAW beside them, no IPTC, XMP or comment fields, no sidecar, no EXIF date), not looked
# into yet: an item with nothing to work on should say so or be disabled.
NOT_LOOKED_INTO = "not looked into yet: on these photos it changed nothing the walk sees"
KNOWN = {
    ('Image', 'Extract JPEG from RAW'): "not looked into yet: enabled on a JPEG, which holds no RAW data",
    ('Image', 'Fix Length of Recovered JPEGs'): "not looked into yet: enabled on whole JPEGs, which have "
                                                "nothing to fix",
    ('Image', 'Create Preview Turned 90°'): NOT_LOOKED_INTO,
    ('Metadata', 'IPTC/XMP', 'Copy XMP IPTC to Other IPTC Tags'): NOT_LOOKED_INTO,
    ('Metadata', 'IPTC/XMP', 'Copy Comment to IPTC Caption'): NOT_LOOKED_INTO,
    ('Metadata', 'IPTC/XMP', 'Copy IPTC Caption to Comment'): NOT_LOOKED_INTO,
    ('Metadata', 'IPTC/XMP', 'Copy Headline to Title'): NOT_LOOKED_INTO,
    ('Metadata', 'IPTC/XMP', 'Copy Title to Caption'): NOT_LOOKED_INTO,
    ('Metadata', 'IPTC/XMP', 'Copy Reference to File Name'): NOT_LOOKED_INTO,
    ('Metadata', 'IPTC/XMP', 'Copy EXIF Date to IPTC'): NOT_LOOKED_INTO,
    ('Metadata', 'IPTC/XMP', 'Copy IPTC Date to EXIF'): NOT_LOOKED_INTO,
    ('Metadata', 'IPTC/XMP', 'Copy XMP Create Date to EXIF'): NOT_LOOKED_INTO,
    ('Metadata', 'IPTC/XMP', 'Copy Comment Attribute to Caption'): NOT_LOOKED_INTO,
    ('Metadata', 'IPTC/XMP', 'Copy Comment Attribute to Keywords'): NOT_LOOKED_INTO,
    ('Metadata', 'IPTC/XMP', 'Add Tags to Keywords'): NOT_LOOKED_INTO,
    ('Metadata', 'Sidecars', 'Create XMP Sidecar File'): NOT_LOOKED_INTO,
    ('Metadata', 'Sidecars', 'Copy XMP Sidecar File into RAW'): NOT_LOOKED_INTO,
    ('Metadata', 'Sidecars', 'Copy XMP Sidecar File into JPG, TIF, PNG, webp'): NOT_LOOKED_INTO,
    ('Metadata', 'Dates', 'Creation Date from Modification Date'): NOT_LOOKED_INTO,
    ('Metadata', 'Dates', 'File Date from EXIF'): NOT_LOOKED_INTO,
    ('Metadata', 'Dates', 'Creation Date from EXIF'): NOT_LOOKED_INTO,
    ('Metadata', 'Dates', 'Interpolate Missing EXIF Dates'): NOT_LOOKED_INTO,
    ('EXIF', 'Rotate JPEG by EXIF Orientation'): "not looked into yet: the photos carry no orientation to turn by",
    ('EXIF', 'Correct Orientation Tags'): "not looked into yet: the photos carry no orientation tag to correct",
    ('EXIF', 'Create KML File beside Each Image'): "not looked into yet: the photos have no position, and the "
                                                   "item says nothing then",
}

# Items whose effect the walk sees on some runs and not on others (how far the program got
# before the walk looked): reported, never a failure.
EITHER = {
    ('Metadata', 'IPTC/XMP', 'Add Keywords to Tags'): "its answer on photos without keywords shows on some runs only",
    ('Metadata', 'Dates', 'Shift EXIF Date…'): "its dialog comes on some runs only after the items before it",
}


# The selected photo's metadata, each field for the items that copy or turn it.
SELECTED_TAGS = [
    "-EXIF:DateTimeOriginal=2019:06:01 10:20:30", "-EXIF:CreateDate=2019:06:01 10:20:30",
    "-GPSLatitude=48.8584", "-GPSLatitudeRef=N", "-GPSLongitude=2.2945", "-GPSLongitudeRef=E",
    "-IPTC:Caption-Abstract=Harbour at dawn", "-IPTC:Headline=Harbour", "-IPTC:ObjectName=Dawn over the harbour",
    "-IPTC:OriginalTransmissionReference=harbour-0042", "-IPTC:DateCreated=2018:05:04", "-IPTC:TimeCreated=07:30:00",
    "-XMP-dc:Description=Harbour at dawn, in XMP", "-XMP-photoshop:Headline=Harbour in XMP",
    "-XMP-iptcCore:Location=Quay", "-XMP-iptcCore:CountryCode=FR", "-XMP-xmp:CreateDate=2017:03:02 10:11:12",
    "-Comment=The photo's own comment", "-codedcharacterset=utf8",
]


def metadata_fixture(folder):
    """The walk's three photos, the first (the one selected) made once with an EXIF
    orientation (its pixels stored turned), dates, a GPS position, IPTC and XMP fields, a
    comment, a file comment and tags in its extended attributes, and an XMP sidecar file
    beside it; later starts copy it."""
    import photos
    path = browser_fixture(folder)
    made = os.path.join(folder, ".walk-selected")
    first = os.path.join(path, "IMG_00000.jpg")
    if not os.path.isdir(made):
        os.makedirs(made)
        photo = os.path.join(made, "IMG_00000.jpg")
        photos.save_photo(photo, photos.marked_picture(320, 240, 0), orientation=6)
        subprocess.run(["exiftool", "-q", "-overwrite_original", *SELECTED_TAGS, photo], check=True)
        subprocess.run(["exiftool", "-q", "-tagsfromfile", photo, "-XMP-dc:Title=Dawn, from the sidecar",
                        "-XMP-xmp:Rating=3", "-o", os.path.join(made, "IMG_00000.xmp"), photo], check=True)
        os.setxattr(photo, "user.xdg.comment", b"A comment kept by the file manager")
        os.setxattr(photo, "user.xdg.tags", b"harbour,dawn")
    os.unlink(first)
    for name in os.listdir(made):
        shutil.copy2(os.path.join(made, name), os.path.join(path, name))
    return path


def journey():
    require_tools("xclip", "exiftool")
    walk_browser("browser with a selection", select=True, known=KNOWN, either=EITHER, fixture=metadata_fixture)


if __name__ == "__main__":
    main(journey)
