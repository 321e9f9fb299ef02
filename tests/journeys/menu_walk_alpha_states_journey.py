"""The image window's Image and Adjust items that need another state than the 16-bit
TIFF's as it opens (menu_walk_tiff16 walks those that answer there), each chosen in turn
with the effect menu_walk_effects.py's table wants: a PNG with an alpha channel, all of it
selected and a second picture open beside it. The two items that open the picture in a new
window are judged by what another program pastes from that window: New Document from
Selection the PNG's colours (the selected part, without its alpha), Show Alpha Channel in
New Window its alpha as grey, white transparent (a fresh installation's choice).

Left disabled, and why: All Frames into New Window… and Invert Order of Frames (an
animation); Grey to Red/Green/Blue Channel (a grey picture); Alpha from Transparency (a
transparent colour of a palette); Alpha from Embedded Path (a path stored in the file);
Change Colour Profile… (an embedded profile of the colour space it converts); Scale
with Last Values (a scale before); Burn In (a display ratio other than 1:1); 64-Bit
Colour (a picture of fewer bits than 16 a sample: the TIFF's walk has 16); Auto Colour
and Clip to 5 Bits (an 8-bit picture without a selection: no walk of Image and Adjust
has one)."""

import os

import numpy as np
from PIL import Image

from journey import main, require_tools
from menu_walk import judged_apart, new_window_picture, walk_image_window
from menu_walk_effects import IMAGE_WINDOW, IMAGE_WINDOW_STATES
from menu_walk_psd_states_journey import second_open_and_selected

KNOWN = {}
SKIP = {path: "walked on the 16-bit TIFF as it opens (menu_walk_tiff16)" for path in IMAGE_WINDOW
        if path[0] in ("Image", "Adjust")}
SKIP[("Image", "Edit with External Editor")] = "starts another program (the desktop's picture editors)"
SKIP[("Image", "Set as Desktop Picture")] = "hands the picture to the desktop (the desktop_picture journey's)"

VERDICTS = {
    ("Image", "New Document from Selection"): new_window_picture(
        r"^From Selection", lambda made: made.convert("RGB"), "the PNG's colours (all of it selected)"),
    ("Image", "Show Alpha Channel in New Window"): new_window_picture(
        r"^walk\.png", lambda made: made.getchannel("A").point(lambda a: 255 - a), "the PNG's alpha inverted", "L"),
}

# Every edit of the Image menu in these states (the crop, the alpha channel's), each judged
# by the picture copied from the window with its alpha: another than the PNG as made and
# than every other edit's.
# (Crop Selection crops to all of the picture, the selection: its pixels stay.)
EDITS = [path for path, effect in IMAGE_WINDOW_STATES.items() if path[0] == "Image" and effect == "the title"
         and path != ("Image", "Crop Selection")]
ALIKE = {}
VERDICTS = judged_apart(VERDICTS, EDITS, ALIKE, mode="RGBA")


def make(folder):
    """An RGBA PNG: a colour gradient under an alpha ramp, with a square half clear."""
    path = os.path.join(folder, "walk.png")
    y, x = np.mgrid[0:400, 0:640]
    rgba = np.stack([x * 255 // 639, y * 255 // 399, np.full_like(x, 120), 80 + x * 175 // 639], axis=-1)
    rgba[100:200, 100:200, 3] = 128
    Image.fromarray(rgba.astype(np.uint8), "RGBA").save(path)
    return path


def journey():
    require_tools("xclip")
    walk_image_window("image window on an RGBA PNG in its other states", make, titles=("Image", "Adjust"),
                      known=KNOWN, skip=SKIP, expect=IMAGE_WINDOW_STATES, verdicts=VERDICTS,
                      prepare=second_open_and_selected)


if __name__ == "__main__":
    main(journey)
