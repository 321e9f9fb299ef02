"""The image window's Layer and Window items that need another state than the layered
PSD's as it opens (menu_walk_psd walks those that answer there), each chosen in turn with
the effect menu_walk_effects.py's table wants: all of the PSD selected and a second
picture open beside it.

Left disabled, and why: Layer > Bring to Front and Bring Forward (a layer below the top
one chosen in the Layers palette: layers_palette); Window > Brush Palette (a brush tool
chosen: brush_palettes) and Text Objects (a text on the picture: text_objects_palette)."""

import os

from PIL import Image

from journey import main, require_tools, wait_until
from menu_walk import walk_image_window
from menu_walk_effects import IMAGE_WINDOW, IMAGE_WINDOW_STATES
from menu_walk_psd_journey import LAYERS, layers_become, make

KNOWN = {}
VERDICTS = {("Layer", "New Layer from Selection"): layers_become(["Layer from Selection"] + LAYERS)}
SKIP = {path: "walked on the PSD as it opens (menu_walk_psd)" for path in IMAGE_WINDOW
        if path[0] in ("Layer", "Window")}


def second_open_and_selected(s, window):
    """A second picture opened in the running program, then the PSD in front again,
    wholly selected."""
    second = os.path.join(s.work, "second.png")
    if not os.path.exists(second):
        Image.new("RGB", (320, 200), (30, 60, 200)).save(second)
    before = set(s.app_windows())
    s.launch(second)
    wait_until(lambda: any(s.title(w).startswith("second.png") for w in set(s.app_windows()) - before), 60,
               "the second picture's window")
    s.activate(window)
    s.key(window, "ctrl+a")


def journey():
    require_tools("convert")
    walk_image_window("image window on a layered PSD in its other states", make, titles=("Layer", "Window"),
                      known=KNOWN, skip=SKIP, preferences={"ODPSDImportKind": 1}, expect=IMAGE_WINDOW_STATES,
                      prepare=second_open_and_selected, verdicts=VERDICTS)


if __name__ == "__main__":
    main(journey)
