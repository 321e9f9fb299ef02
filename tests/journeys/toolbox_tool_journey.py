"""The toolbox picks the tool: Window > Toolbox shows it beside the picture's window, a
click on the filled rectangle's button makes it the current tool, and a drag over the
picture paints a filled rectangle in the foreground colour; the saved file (read by
Pillow) holds the rectangle where the drag went and the picture untouched around it. A
double click on the button opens the shape settings, which Escape closes; Tab hides the
palettes and brings them back. The bottom bar's "Toolbox" switch follows the palette and
hides it again."""

import os

from journey import Session, is_checked, is_enabled, main, toolbox_button, wait_saved, wait_steady, wait_until

BLUE = (30, 90, 200)


def picture_box(s, win, colour):
    """The bounding box (x0, y0, x1, y1) of the picture's colour in a screenshot of the
    window, or None while it does not show."""
    from PIL import Image
    import numpy as np
    shot = s.screenshot(os.path.join(s.dir, "window.png"), win)
    a = np.asarray(Image.open(shot).convert("RGB")).astype(int)
    mask = (abs(a - np.array(colour)).sum(-1) <= 6)
    ys, xs = np.nonzero(mask)
    if len(xs) < 100:
        return None
    return xs.min(), ys.min(), xs.max() + 1, ys.max() + 1


def journey():
    from PIL import Image
    import numpy as np
    # Wide enough that the window's bottom bar holds every switch (a narrower window puts
    # the last ones into the bar's overflow menu).
    width, height = 720, 480
    with Session(accessibility=True) as s:
        path = os.path.join(s.work, "tools.png")
        im = Image.new("RGB", (width, height), BLUE)
        im.paste((250, 20, 20), (0, 0, 8, 6))  # the marked corner
        im.save(path)
        s.launch(path)
        win = s.wait_window(r"tools\.png")
        switch = s.wait_control(win, name="Toolbox", role="check box")
        assert is_enabled(switch), "the Toolbox switch is disabled"
        box = wait_steady(lambda: picture_box(s, win, BLUE), 60, "the picture on the screen")
        assert box[2] - box[0] >= width - 8, "the picture is not shown at 100 %%: %s" % (box,)

        s.menu(win, "Window", "Toolbox")
        toolbox = s.wait_window("^Toolbox$")
        wait_until(lambda: is_checked(s.control(win, name="Toolbox", role="check box")), 10,
                   "the Toolbox switch to show the palette is up")

        # The filled rectangle: the button in row 5 of the left column.
        button = toolbox_button(s, toolbox, 5 * 2)
        s.click(*button)

        # Drag over the picture from image (40, 30) to (160, 120).
        wx, wy, _, _ = s.geometry(win)
        x0, y0 = wx + box[0], wy + box[1]
        start, end = (x0 + 40, y0 + 30), (x0 + 160, y0 + 120)
        s.run(["xdotool", "mousemove", "--sync", str(start[0]), str(start[1]), "mousedown", "1"])
        for step in range(1, 11):
            x = start[0] + (end[0] - start[0]) * step // 10
            y = start[1] + (end[1] - start[1]) * step // 10
            s.run(["xdotool", "mousemove", "--sync", str(x), str(y)])
        s.run(["xdotool", "mouseup", "1"])
        wait_until(lambda: "*" in s.title(win), 60, "the edited mark after the drag")

        before = os.stat(path).st_mtime_ns
        s.key(win, "ctrl+s")
        wait_saved(s, win, path, before, keep=(toolbox,))
        wait_until(lambda: "*" not in s.title(win), 30, "the edited mark to go after the save")
        with Image.open(path) as out:
            a = np.asarray(out.convert("RGB")).astype(int)
        inside = a[40:110, 50:150]
        fill = inside[0, 0]
        assert (abs(inside - fill).sum(-1) == 0).all(), "the rectangle is not filled evenly"
        assert abs(fill - np.array(BLUE)).sum() > 60, "nothing painted where the drag went: %s" % (fill,)
        for x, y in ((20, 15), (200, 150), (100, 150), (200, 60)):
            assert tuple(a[y, x]) == BLUE, "the picture changed outside the rectangle at (%d, %d)" % (x, y)
        assert tuple(a[2, 2]) == (250, 20, 20), "the marked corner moved"

        # A double click on the button opens its settings; Escape closes them.
        s.run(["xdotool", "mousemove", "--sync", str(button[0]), str(button[1]), "click", "--repeat", "2",
               "--delay", "80", "1"])
        s.wait_window("^Shape Settings$")
        s.key(None, "Escape")
        s.wait_no_window("^Shape Settings$")

        # Tab in the picture hides the palettes and brings them back.
        s.key(win, "Tab")
        s.wait_no_window("^Toolbox$")
        s.key(win, "Tab")
        toolbox = s.wait_window("^Toolbox$")

        # The switch hides the toolbox again.
        s.press(s.control(win, name="Toolbox", role="check box"))
        s.wait_no_window("^Toolbox$")


if __name__ == "__main__":
    main(journey)
