"""A double click on the rectangle selection tool opens the selection options: in a Pillow
picture of 400 x 300 pixels at 72 ppi, M chooses the rectangle selection and a double
click on its button in the toolbox opens "Selection Options". In millimetres the
rectangle is typed (left 7.5, top 4.6, width 36, height 21.6: 21, 13, 102 and 61
pixels) and lossless JPEG cropping is switched on, which snaps it to the 8-pixel grid;
OK selects it, Return crops to it and Ctrl+S saves: Pillow finds the file 104 x 64 pixels
holding the source's pixels from (24, 16). Opened again, the dialog shows millimetres."""

import os

from PIL import Image

from journey import Session, extents, main, text, toolbox_button, type_into, wait_saved, wait_until



def journey():
    import numpy as np
    width, height = 400, 300
    with Session(accessibility=True) as s:
        path = os.path.join(s.work, "select.png")
        y, x = np.mgrid[0:height, 0:width]
        source = np.stack([(x * 255 // width), (y * 255 // height), ((x + y) % 256)], axis=-1).astype(np.uint8)
        Image.fromarray(source, "RGB").save(path, dpi=(72, 72))
        s.launch(path)
        win = s.wait_front_window(r"select\.png")
        s.activate(win)
        s.menu(win, "Window", "Toolbox")
        toolbox = s.wait_window("^Toolbox$")
        s.activate(win)
        s.key(win, "m")

        # The rectangle selection: the button in row 1 of the left column.
        button = toolbox_button(s, toolbox, 1 * 2)
        s.run(["xdotool", "mousemove", "--sync", str(button[0]), str(button[1]), "click", "--repeat", "2",
               "--delay", "80", "1"])
        dialog = s.wait_window("^Selection Options$")
        s.open_popup(s.wait_control(dialog, name="Pixels", role="combo box"))
        s.key(None, "Down", "Return")
        s.wait_control(dialog, name="Millimetres", role="combo box")
        for name, value in (("Left", "7.5"), ("Top", "4.6"), ("Width", "36"), ("Height", "21.6")):
            type_into(s, dialog, s.wait_control(dialog, name=name, role="spin button"), value)
        summary = "Left: 21, top: 13, width: 102, height: 61 (pixel) at 72.0 ppi"
        wait_until(lambda: any(text(c) == summary for c in s.controls(dialog, role="label")), 10, "the summary line")
        s.press(s.wait_control(dialog, name=r"Lossless JPEG cropping.*", role="check box"))
        snapped = "Left: 24, top: 16, width: 104, height: 64 (pixel) at 72.0 ppi"
        wait_until(lambda: any(text(c) == snapped for c in s.controls(dialog, role="label")), 10,
                   "the summary on the 8-pixel grid")
        s.press(s.wait_control(dialog, name="OK", role="push button"))
        s.wait_no_window("^Selection Options$")

        s.activate(win)
        s.key(win, "Return")
        wait_until(lambda: "*" in s.title(win), 30, "the crop's edited mark")
        before = os.stat(path).st_mtime_ns
        s.key(win, "ctrl+s")
        wait_saved(s, win, path, before, keep=(toolbox,))
        with Image.open(path) as out:
            cropped = np.asarray(out.convert("RGB"))
        assert cropped.shape[:2] == (64, 104), "the crop is %dx%d" % (cropped.shape[1], cropped.shape[0])
        assert (cropped == source[16:80, 24:128]).all(), "the crop holds other pixels"

        s.run(["xdotool", "mousemove", "--sync", str(button[0]), str(button[1]), "click", "--repeat", "2",
               "--delay", "80", "1"])
        dialog = s.wait_window("^Selection Options$")
        s.wait_control(dialog, name="Millimetres", role="combo box")
        s.press(s.wait_control(dialog, name="Cancel", role="push button"))
        s.wait_no_window("^Selection Options$")


if __name__ == "__main__":
    main(journey)
