"""The image window's menus whose items follow an animation's frames (Effects, with the
animation's conversions, and Window, with the Animation palette), each item chosen in
turn on a GIF of 40 frames made by Pillow: an enabled item shows an effect and the
program stays up. Its behaviour does not depend on the picture's size."""

import os

from journey import main, require_tools
from menu_walk import judged_apart, walk_image_window
from menu_walk_effects import IMAGE_WINDOW

KNOWN = {
    ("Effects", "Swap Left and Right Flag"): "not looked into yet: on a picture that is no stereo pair nothing "
                                             "shows the flag it changes",
}


# Every edit of the Effects menu, each judged by the picture copied from the window (its
# first frame): another than the GIF as made and than every other edit's.
# (Mark as 3D only flags the document a stereo pair, and Image Filters... and Red Eye Pro
# arm a choice on the picture: their pixels stay.)
EDITS = [path for path, effect in IMAGE_WINDOW.items() if path[0] == "Effects" and effect in ("the title", "the picture")
         and path not in (("Effects", "Mark as 3D"), ("Effects", "Image Filters..."), ("Effects", "Red Eye", "Red Eye Pro"))]
ALIKE = {}
VERDICTS = judged_apart({}, EDITS, ALIKE)


def make(folder):
    from PIL import Image
    path = os.path.join(folder, "walk.gif")
    import numpy
    # Each frame a gradient with a square whose place and colour follow the frame: a
    # picture whose edits (a blur, a swap of its halves, of its fields or its channels)
    # each leave another.
    y, x = numpy.mgrid[0:200, 0:320]
    frames = []
    for n in range(40):
        rgb = numpy.stack([x * 255 // 319, y * 255 // 199, numpy.full_like(x, 90 + 3 * n)], axis=-1)
        rgb[30 + n:90 + n, 40 + 2 * n:120 + 2 * n] = (6 * n, 200 - 4 * n, 240)
        rgb[150:151, :] = (255, 255, 255)
        frames.append(Image.fromarray(rgb.astype(numpy.uint8), "RGB"))
    frames[0].save(path, save_all=True, append_images=frames[1:], duration=100, loop=0)
    return path


def journey():
    require_tools("xclip")
    walk_image_window("image window on a 40-frame GIF", make, titles=("Effects", "Window"), known=KNOWN,
                      verdicts=VERDICTS)


if __name__ == "__main__":
    main(journey)
