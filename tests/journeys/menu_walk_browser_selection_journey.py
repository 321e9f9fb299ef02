"""The browser's menus with the first of three small photos selected (clicked where the
screen shows its thumbnail): each item of the menu bar chosen in turn on a fresh window
shows an effect (a window or dialog, the title, the window's picture, its name or check
mark, the clipboard, a file) or is disabled, and the program stays up. The walk without a
selection is menu_walk_browser. Its behaviour does not depend on the pictures' size or
count: three small ones serve."""

from journey import main, require_tools
from menu_walk import walk_browser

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


def journey():
    require_tools("xclip")
    walk_browser("browser with a selection", select=True, known=KNOWN, either=EITHER)


if __name__ == "__main__":
    main(journey)
