"""The image window's menus of files, selections, the view, metadata and tools (every
menu but those of the picture's own edits: Image and Adjust are walked on the 16-bit
TIFF, Effects and Window on the GIF, Layer on the PSD), each item chosen in turn on an
RGB JPEG, each on the fresh document: an enabled item shows an effect (a window or
dialog, the title's edited mark or zoom, the picture, its name or check mark, the
clipboard, a file) and the program stays up. Its behaviour does not depend on the
picture's size: a small one serves."""

import os

from journey import main, require_tools
from menu_walk import walk_image_window

# Failures the walk finds that are not mended yet, with the reason.
KNOWN = {}


def make(folder):
    from PIL import Image, ImageDraw
    path = os.path.join(folder, "walk.jpg")
    # 16 : 10, a ratio none of Image > Crop to gives already.
    im = Image.new("RGB", (640, 400), (200, 40, 90))
    ImageDraw.Draw(im).rectangle((40, 30, 300, 200), fill=(20, 200, 40))
    im.save(path, quality=92)
    return path


def journey():
    require_tools("xclip")
    walk_image_window("image window on an RGB JPEG", make, known=KNOWN,
                      titles=("File", "Edit", "View", "EXIF", "GPS", "Go", "Tools", "Scripts"))


if __name__ == "__main__":
    main(journey)
