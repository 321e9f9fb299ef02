"""The layers palette changes what the canvas shows at once, before any save: on a
two-layer Photoshop document made by ImageMagick (Bottom red, Top blue), the opacity
pop-over of Top at 50 % turns the picture on the screen into Pillow's blend of the two
colours, and hiding Top then shows Bottom's colour (the window read by Pillow)."""

import os
import plistlib

from journey import Session, main, require_tools, wait_progress, wait_until

BOTTOM, TOP = (200, 40, 40), (30, 60, 220)


def rgb(c):
    return "rgb(%d,%d,%d)" % c


def journey():
    require_tools("convert")
    from PIL import Image
    import numpy as np
    with Session(accessibility=True) as s:
        prefs = os.path.join(s.home, ".config", "Ordalith")
        os.makedirs(prefs, exist_ok=True)
        with open(os.path.join(prefs, "com.quenbright.ordalith9.plist"), "wb") as f:
            plistlib.dump({"ODPSDImportKind": 1}, f)
        source = os.path.join(s.work, "layered.psd")
        s.run(["convert", "-size", "600x400", "xc:" + rgb(BOTTOM), "-label", "Bottom", "xc:" + rgb(BOTTOM),
               "-label", "Top", "xc:" + rgb(TOP), "-depth", "8", "-type", "TrueColor", source], timeout=120)
        s.launch(source)
        win = s.wait_window(r"^layered\.psd", timeout=180)

        def shows(colour):
            """Whether the window shows a patch of at least 100 x 100 pixels of the colour
            (within 3 per channel)."""
            a = np.asarray(Image.open(s.screenshot(os.path.join(s.dir, "window.png"), win)).convert("RGB")).astype(int)
            near = (abs(a - np.array(colour)) <= 3).all(-1)
            return near.sum(0).max() >= 100 and near.sum(1).max() >= 100

        def centre():
            """The colour at the middle of the window, where the picture lies (the median of
            a small square)."""
            a = np.asarray(Image.open(s.screenshot(os.path.join(s.dir, "window.png"), win)).convert("RGB")).astype(int)
            h, w = a.shape[:2]
            return tuple(int(v) for v in np.median(a[h // 2 - 20:h // 2 + 20, w // 2 - 20:w // 2 + 20].reshape(-1, 3), 0))

        def canvas_settles_on(colour, what):
            """Waits for the canvas to show the colour; a canvas that settles on another
            colour fails at once, naming it."""
            wait_progress(centre, lambda c: all(abs(a - b) <= 3 for a, b in zip(c, colour)) and shows(colour), 30,
                          what, stall=5, interval=0.2, shown=lambda c: "the canvas at rgb%s" % (c,))

        wait_until(lambda: shows(TOP), 60, "the top layer on the canvas")
        s.menu(win, "Window", "Layers")
        s.wait_window("^Layers$")

        shown = len(s.app_windows())
        s.press(wait_until(lambda: s.layer_row_cell("Top", r"Opacity \d+ %"), 30, "Top's opacity cell"))
        wait_until(lambda: len(s.app_windows()) > shown, 30, "the opacity pop-over")
        s.run(["xdotool", "key", "--clearmodifiers", "ctrl+a"])
        s.run(["xdotool", "type", "--delay", "20", "50"])
        s.run(["xdotool", "key", "Return"])
        # The cell settled on another opacity fails at once, naming it.
        def opacity():
            cell = s.layer_row_cell("Top", r"Opacity \d+ %")
            return cell.get_name() if cell is not None else None
        wait_progress(opacity, lambda name: name == "Opacity 50 %", 30, "Top at 50 %", stall=5, interval=0.2)
        s.run(["xdotool", "key", "Escape"])
        wait_until(lambda: len(s.app_windows()) == shown, 30, "the pop-over closed")
        blend = tuple(int(v) for v in np.asarray(Image.blend(Image.new("RGB", (1, 1), BOTTOM),
                                                             Image.new("RGB", (1, 1), TOP), 0.5))[0, 0])
        canvas_settles_on(blend, "the canvas to show Top at 50 %% over Bottom, rgb%s" % (blend,))

        s.press(wait_until(lambda: s.layer_row_cell("Top", "Visible"), 30, "Top's visibility cell"))
        wait_until(lambda: s.layer_row_cell("Top", "Hidden") is not None, 30, "Top hidden")
        canvas_settles_on(BOTTOM, "the canvas to show Bottom alone once Top is hidden")


if __name__ == "__main__":
    main(journey)
