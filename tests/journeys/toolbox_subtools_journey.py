"""The toolbox's sub-tools and the arrow keys: a press held on the selection group opens
its column of sub-tools (a window one button wide), and a click on the ellipse there makes the elliptic selection
the current tool. A drag over the picture selects an ellipse, and the Right arrow key
moves the selected pixels one pixel to the right. In the saved file (read by Pillow,
compared with numpy) the pixels inside the ellipse are the source's shifted by one
column, while the corners of the ellipse's box, which a rectangle would have taken
along, and everything outside it are untouched."""

import os

from journey import Session, main, toolbox_button, wait_saved, wait_steady, wait_until

BLUE = 77


def picture_box(s, win):
    """The bounding box of the picture (blue 77, red and green the column and the row) in
    a screenshot of the window, or None while it does not show."""
    from PIL import Image
    import numpy as np
    shot = s.screenshot(os.path.join(s.dir, "window.png"), win)
    a = np.asarray(Image.open(shot).convert("RGB")).astype(int)
    mask = (abs(a[..., 2] - BLUE) <= 2) & (a[..., 0] != a[..., 1])
    # Whole rows and columns of it: the toolbar's pictures hold a few such pixels too.
    xs, = np.nonzero(mask.sum(0) >= 100)
    ys, = np.nonzero(mask.sum(1) >= 100)
    if len(xs) < 100 or len(ys) < 100:
        return None
    return xs.min(), ys.min(), xs.max() + 1, ys.max() + 1


def sub_tool_column(s):
    """The window of a group's sub-tools: one button wide, four (the selection tools) high."""
    for w in s.app_windows():
        _, _, width, height = s.geometry(w)
        if width == 28 and height == 4 * 28:
            return w
    return None


def drag(s, start, end):
    s.run(["xdotool", "mousemove", "--sync", str(start[0]), str(start[1]), "mousedown", "1"])
    for step in range(1, 11):
        s.run(["xdotool", "mousemove", "--sync", str(start[0] + (end[0] - start[0]) * step // 10),
               str(start[1] + (end[1] - start[1]) * step // 10)])
    s.run(["xdotool", "mouseup", "1"])


def journey():
    from PIL import Image
    import numpy as np
    width, height = 240, 180
    with Session(accessibility=True) as s:
        path = os.path.join(s.work, "subtools.png")
        src = np.zeros((height, width, 3), np.uint8)
        src[..., 0] = np.arange(width)[None, :]
        src[..., 1] = np.arange(height)[:, None]
        src[..., 2] = BLUE
        Image.fromarray(src).save(path)
        src = src.astype(int)
        s.launch(path)
        win = s.wait_window(r"subtools\.png")
        box = wait_steady(lambda: picture_box(s, win), 60, "the picture on the screen")
        assert box[2] - box[0] >= width - 4, "the picture is not shown at 100 %%: %s" % (box,)

        s.menu(win, "Window", "Toolbox")
        toolbox = s.wait_window("^Toolbox$")

        # The selection group: the button in row 1 of the left column. A held press opens
        # its column; the ellipse is the second sub-tool there.
        group = toolbox_button(s, toolbox, 1 * 2)
        s.run(["xdotool", "mousemove", "--sync", str(group[0]), str(group[1]), "mousedown", "1"])
        column = wait_until(lambda: sub_tool_column(s), 30, "the sub-tool column beside the group")
        s.run(["xdotool", "mouseup", "1"])
        cx, cy, cw, _ = s.geometry(column)
        s.click(cx + cw // 2, cy + 28 + 14)
        wait_until(lambda: column not in s.app_windows(), 30, "the sub-tool column to close")

        # An ellipse over image (40, 30) to (160, 120), then one step to the right.
        wx, wy, _, _ = s.geometry(win)
        x0, y0 = wx + box[0], wy + box[1]
        drag(s, (x0 + 40, y0 + 30), (x0 + 160, y0 + 120))
        s.key(win, "Right")
        wait_until(lambda: "*" in s.title(win), 60, "the edited mark after the arrow key")

        before = os.stat(path).st_mtime_ns
        s.key(win, "ctrl+s")
        wait_saved(s, win, path, before, keep=(toolbox,))
        with Image.open(path) as out:
            a = np.asarray(out.convert("RGB")).astype(int)
        assert a.shape == src.shape, "the saved picture is %s" % (a.shape,)

        yy, xx = np.mgrid[0:height, 0:width]
        # Well inside the ellipse (centre (100, 75), radii 60 and 45): shifted by one.
        inside = ((xx - 100) / 55.0) ** 2 + ((yy - 75) / 40.0) ** 2 < 1
        shifted = np.zeros_like(src)
        shifted[:, 1:] = src[:, :-1]
        assert (a[inside] == shifted[inside]).all(), \
            "the pixels inside the ellipse did not move one to the right (%d differ)" % \
            (a[inside] != shifted[inside]).any(-1).sum()
        # The box's corners and everything around the box stay.
        around = ~(((xx - 100) / 64.0) ** 2 + ((yy - 75) / 49.0) ** 2 < 1)
        assert (a[around] == src[around]).all(), \
            "the picture changed outside the ellipse (%d pixels)" % (a[around] != src[around]).any(-1).sum()
        for x, y in ((42, 32), (157, 32), (42, 117), (157, 117)):
            assert tuple(a[y, x]) == tuple(src[y, x]), "the box's corner (%d, %d) moved: a rectangle was selected" % (x, y)


if __name__ == "__main__":
    main(journey)
