"""The image window's context menu (a secondary click in the picture), each item it shows
chosen in turn on an RGB JPEG with a capture date and an EXIF thumbnail, each on the
fresh document, with the effect menu_walk_effects.py's table wants (a window by its title
and kind, the clipboard, the picture, the title's edited mark), and the program stays up
(menu_walk_image_context_selection walks it over a selection). The menu is found on the
accessibility bus through the focus its Down key gives its first item. Its behaviour does
not depend on the picture's size: a small one serves."""

import os
import subprocess

from PIL import Image, ImageDraw

from journey import main, require_tools
from menu_walk import clipboard_holds, clipboard_is_path, clipboard_says, picture_edited, walk_image_window
from menu_walk_effects import IMAGE_CONTEXT

KNOWN = {}
# The one edit of the menu on the fresh document: the date stamped into the picture.
# The copies, by what another program pastes: the path, the EXIF text with the date.
VERDICTS = {
    ("Picture Menu", "Stamp Capture Date and Time"): picture_edited(what="the capture date drawn on it"),
    ("Picture Menu", "Copy Path"): clipboard_says(clipboard_is_path, "the document's path"),
    ("Picture Menu", "Copy EXIF as Text"): clipboard_holds("2026:05:04 10:20:30", what="the EXIF capture date"),
}
SKIP = {
    ("Picture Menu", "Show in File Manager"): "starts another program (the file manager)",
}


def make(folder):
    """The JPEG, with the capture date and the thumbnail ExifTool writes into it."""
    path = os.path.join(folder, "walk.jpg")
    im = Image.new("RGB", (640, 400), (200, 40, 90))
    ImageDraw.Draw(im).rectangle((40, 30, 300, 200), fill=(20, 200, 40))
    im.save(path, quality=92)
    thumb = os.path.join(folder, "thumb.jpg")
    im.resize((160, 100)).save(thumb, quality=80)
    subprocess.run(["exiftool", "-q", "-overwrite_original", "-DateTimeOriginal=2026:05:04 10:20:30",
                    "-ThumbnailImage<=" + thumb, path], check=True)
    os.remove(thumb)
    return path


def open_menu(walk):
    x, y, w, h = walk.s.geometry(walk.win)
    walk.s.click(x + w // 2, y + h // 2, button=3)


def journey():
    require_tools("xclip", "exiftool")
    walk_image_window("image window's context menu on a JPEG", make, titles=(), known=KNOWN, skip=SKIP,
                      expect=IMAGE_CONTEXT, verdicts=VERDICTS,
                      popups={"Picture Menu": open_menu})

if __name__ == "__main__":
    main(journey)
