"""One batch of the flow functions, set in the real add-function dialog, over landscape
(3,000 x 2,000) and portrait (2,000 x 3,000) gradient pictures: If with its orientation test on and
set to portrait (default off, landscape), Rotate 90 degrees counter-clockwise, Else, Do
Not Export, EndIf, Mirror along the y-axis, Stop, Invert. What each does shows in the
outputs: only the portraits are written (the Else branch's Do Not Export keeps every
landscape back), each turned a quarter counter-clockwise (the If branch), then mirrored
(the function after EndIf runs for the branch that ran), and not inverted (nothing after
Stop runs). numpy foresees every sample from the source by those plain definitions and
Pillow reads the outputs."""

import os

import numpy as np
from PIL import Image

from batch_geometry_marks_journey import (add_dialog, add_function, add_with_menu, choose_item, gradient_batch,
                                          make_gradient_pictures, run_batch_settled, use_batch_as_png)
from batch_trim_turn_grey_journey import set_box
from journey import Session, full_size, main, require_tools

COUNT = 4 if full_size() else 2
LANDSCAPE, PORTRAIT = ((3000, 2000), (2000, 3000)) if full_size() else ((640, 480), (480, 640))


def journey():
    require_tools("xdotool")
    with Session(accessibility=True) as s:
        portraits = {}

        def add_portraits(src):
            folder = os.path.join(s.home, "portraits")
            portraits["rgb"] = make_gradient_pictures(folder, COUNT, PORTRAIT)
            for name in os.listdir(folder):
                os.rename(os.path.join(folder, name), os.path.join(src, "tall_" + name))
        src, out, _, browser = gradient_batch(s, COUNT, LANDSCAPE, also=add_portraits)
        with add_dialog(s, browser) as dialog:
            add_function(s, dialog, "If")
            set_box(s, dialog, s.wait_control(dialog, name="Orientation", role="check box", timeout=20), True)
            choose_item(s, dialog, s.wait_control(dialog, name="landscape", role="combo box"), 1, "portrait")
            add_with_menu(s, dialog, "Rotate", "90\u00B0 CW", 2, "90\u00B0 CCW")
            add_function(s, dialog, "Else")
            add_function(s, dialog, "Do Not Export")
            add_function(s, dialog, "EndIf")
            add_with_menu(s, dialog, "Mirror", "along the x-axis", 1, "along the y-axis")
            add_function(s, dialog, "Stop")
            add_function(s, dialog, "Invert")

        use_batch_as_png(s, browser)
        expected = ["tall_img_%03d.png" % i for i in range(COUNT)]
        names = run_batch_settled(s, browser, out, expected)
        assert names == expected, "only the portraits, written: %s" % names

        foreseen = np.rot90(portraits["rgb"], 1)[:, ::-1]    # a quarter turn counter-clockwise, then mirrored
        for name in names:
            with Image.open(os.path.join(out, name)) as im:
                assert im.size == LANDSCAPE, (name, im.size)
                pixels = np.asarray(im.convert("RGB")).astype(int)
            diff = np.abs(pixels - foreseen.astype(int)).max()
            inverted = np.abs(pixels - (255 - foreseen.astype(int))).max()
            assert diff <= 1, "%s: strays by up to %d from the turned, mirrored source (%d from its inverse)" % (
                name, diff, inverted)
        print("%s written, turned, mirrored and not inverted; no landscape written" % ", ".join(names))


if __name__ == "__main__":
    main(journey)
