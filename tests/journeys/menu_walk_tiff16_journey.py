"""The image window's menus whose items follow the picture's sample depth (Image, Adjust),
each item chosen in turn on a 16-bit RGB TIFF made by ImageMagick: an enabled item shows
an effect and the program stays up. The other menus are walked on the JPEG, the GIF and
the PSD (menu_walk_*). Its behaviour does not depend on the picture's size."""

import os
import subprocess

from journey import main, require_tools
from menu_walk import (Wrong, check_transforms_distinct, copied_picture, judged_apart, picture_becomes, picture_edited,
                       walk_image_window)
from menu_walk_effects import IMAGE_WINDOW

KNOWN = {
    ("Adjust", "Complementary Foreground Colour"): "changes the tools' foreground colour, which only the toolbox "
                                                  "shows, and the walk keeps it closed",
}


def _turned(how):
    from PIL import Image
    return lambda im: im.transpose(getattr(Image.Transpose, how))


def _inverted(im):
    from PIL import ImageOps
    return ImageOps.invert(im)


def _grey(im):
    return im.convert("L").convert("RGB")


# Sepia's tones, by grey level: (grey, red, green, blue) at every sixteenth level, the
# levels between linear.
SEPIA = ((0, 0, 0, 0), (16, 10, 10, 10), (32, 17, 17, 17), (48, 29, 24, 15), (64, 47, 33, 6), (80, 69, 44, 0),
         (96, 90, 60, 0), (112, 108, 78, 18), (128, 128, 98, 38), (144, 149, 119, 59), (160, 169, 139, 79),
         (176, 192, 162, 102), (192, 211, 181, 121), (208, 220, 202, 140), (224, 229, 223, 185),
         (240, 244, 238, 203), (255, 255, 249, 214))


def _sepia(im):
    """The picture's grey, each level given its sepia tone."""
    import numpy
    from PIL import Image
    grey = numpy.asarray(im.convert("L"), dtype=float)
    stops = numpy.array(SEPIA, dtype=float)
    toned = numpy.stack([numpy.interp(grey, stops[:, 0], stops[:, c]) for c in (1, 2, 3)], axis=-1)
    return Image.fromarray(numpy.round(toned).astype(numpy.uint8), "RGB")


def _toned_sepia():
    """A verdict: the picture is the sepia tones of its grey (picture_becomes), and not
    its samples cut to five bits (Clip to 5 Bits: every sample a multiple of 8, which at
    a small size looks like the picture as made)."""
    import numpy
    toned = picture_becomes(_sepia, "the sepia tones of its grey",
                            neighbours=(("Pillow's inversion", _inverted), ("Pillow's grey", _grey)))

    def check(walk):
        said = toned(walk)
        if said:
            found = copied_picture(walk)
            if found is not None and not (numpy.asarray(found, dtype=int) & 7).any():
                return Wrong("%s; every sample is a multiple of 8: its samples were cut to five bits "
                             "(Clip to 5 Bits)" % said)
        return said
    check.judged_by = toned.judged_by
    return check


def _titled(suffix, what):
    """A verdict: the window's title ends in the colour mode's suffix (and the edited mark)."""
    def check(walk):
        title = walk.s.title(walk.win) or ""
        return "" if title.rstrip("*").endswith(suffix) else "expected %s, the title %r" % (what, title)
    check.judged_by = what
    return check


# The items that transform the picture, each judged by Pillow doing the same to the TIFF
# as made (the whole picture copied from the window, read as image/png).
IMAGE = "Image"
VERDICTS = {
    (IMAGE, "Rotate Clockwise"): picture_becomes(_turned("ROTATE_270"), "Pillow's clockwise quarter turn"),
    (IMAGE, "Rotate Counterclockwise"): picture_becomes(_turned("ROTATE_90"), "Pillow's counterclockwise quarter turn"),
    (IMAGE, "Rotate 180\u00b0"): picture_becomes(_turned("ROTATE_180"), "Pillow's half turn"),
    (IMAGE, "Flip Horizontal"): picture_becomes(_turned("FLIP_LEFT_RIGHT"), "Pillow's left-right mirror"),
    (IMAGE, "Flip Vertical"): picture_becomes(_turned("FLIP_TOP_BOTTOM"), "Pillow's top-bottom mirror"),
    (IMAGE, "Colour Depth", "8-Bit Grey"): picture_becomes(_grey, "Pillow's grey"),
    (IMAGE, "Colour Depth", "16-Bit Grey"): picture_becomes(_grey, "Pillow's grey"),
    ("Adjust", "Invert"): picture_becomes(_inverted, "Pillow's inversion",
                                          neighbours=(("the sepia tones of its grey", _sepia),)),
    ("Adjust", "Sepia"): _toned_sepia(),
    (IMAGE, "Colour Space", "CMYK"): _titled(" (CMYK)", "the picture in the CMYK mode (its title's suffix)"),
}

# The effect each item must show first, beyond the verdicts' work: an edit marks the
# title edited (the walk looks at the title before the picture); one that opened a window
# instead fails.
EXPECT = {path: "the title" for path in VERDICTS}


def _cropped_to(a, b):
    """The picture cut to the ratio a : b, its long side along the document's."""
    ratio = max(a, b) / min(a, b)

    def holds(found, made):
        w, h = found.size
        if w > made.width or h > made.height or (w >= h) != (made.width >= made.height):
            return "the picture is %d x %d, no crop of the %d x %d document" % (w, h, made.width, made.height)
        return "" if abs(max(w, h) / min(w, h) - ratio) <= 0.01 else \
            "the picture is %d x %d, not of the ratio %s : %s" % (w, h, a, b)
    return picture_edited(holds, "of the ratio %s : %s" % (a, b))


for _ratio in ("1 : 1", "10 : 15", "3 : 2", "3 : 5", "4 : 3", "4 : 6", "5 : 7", "8 : 10", "9 : 13"):
    VERDICTS[(IMAGE, "Crop to", _ratio)] = _cropped_to(*(int(n) for n in _ratio.split(" : ")))
VERDICTS[(IMAGE, "Crop to", "1 : \u221a2")] = _cropped_to(1, 2 ** 0.5)



def _scaled_to(width, height):
    def holds(found, made):
        return "" if found.size == (width, height) else "the picture is %d x %d, not %d x %d" % (
            *found.size, width, height)
    return picture_edited(holds, "of %d x %d" % (width, height))


for _size in ("1024 \u00d7 768", "1920 \u00d7 1080", "1920 \u00d7 1080 with Borders", "600 \u00d7 600", "640 \u00d7 480",
              "800 \u00d7 600"):
    VERDICTS[(IMAGE, "Scale to", _size)] = _scaled_to(*(int(n) for n in _size.split(" with")[0].split(" \u00d7 ")))
VERDICTS[(IMAGE, "Scale with Last Values (1024x640, 160.0%)")] = _scaled_to(1024, 640)


def _channels(order):
    from PIL import Image
    return lambda im: Image.merge("RGB", [im.getchannel(c) for c in order])


VERDICTS[(IMAGE, "Shift Channels", "RGB \u2192 GBR")] = picture_becomes(
    _channels("GBR"), "its channels shifted left (red takes green's)", neighbours=(("its channels shifted right",
                                                                                      _channels("BRG")),))
VERDICTS[(IMAGE, "Shift Channels", "RGB \u2192 BRG")] = picture_becomes(
    _channels("BRG"), "its channels shifted right (red takes blue's)", neighbours=(("its channels shifted left",
                                                                                      _channels("GBR")),))

# Every edit of the picture the walk chooses on the TIFF, each picture another than the
# document as made and than every other edit's. (32-Bit Colour and Alpha Channel > Add
# leave the 8-bit picture another program receives as it was: JUDGED_BY_KIND.) The crops
# to 2 : 3 of the 16 : 10 fixture leave one picture.
EDITS = [path for path, effect in IMAGE_WINDOW.items() if path[0] in (IMAGE, "Adjust") and effect == "the title"
         and path not in ((IMAGE, "Colour Depth", "32-Bit Colour"), (IMAGE, "Alpha Channel", "Add"))]
_TWO_TO_THREE = [(IMAGE, "Crop to", ratio) for ratio in ("3 : 2", "4 : 6", "10 : 15")]
ALIKE = {path: tuple(_TWO_TO_THREE) for path in _TWO_TO_THREE}
VERDICTS = judged_apart(VERDICTS, EDITS, ALIKE)


def make(folder):
    from PIL import Image
    path = os.path.join(folder, "walk16.tif")
    # Three quarters marked apart (blue, white, black) on the gradient, the fourth left
    # to it: every two turns and mirrors of it differ in at least two quarters.
    subprocess.run(["convert", "-size", "640x400", "gradient:#c02050-#20c040",
                    "-fill", "#2040c0", "-draw", "rectangle 0,0 319,199",
                    "-fill", "#f0f0e8", "-draw", "rectangle 320,0 639,199",
                    "-fill", "#101418", "-draw", "rectangle 0,200 319,399",
                    "-type", "TrueColor", "-depth", "16", path], check=True)
    with Image.open(path) as im:
        check_transforms_distinct(im)
    return path


def journey():
    require_tools("xclip", "convert")
    walk_image_window("image window on a 16-bit TIFF", make, titles=("Image", "Adjust"), known=KNOWN,
                      expect=EXPECT, verdicts=VERDICTS)


if __name__ == "__main__":
    main(journey)
