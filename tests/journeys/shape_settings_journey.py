"""A tool's setting chosen in its pop-up changes what the tool draws, and comes back after
a restart: a double click on the toolbox's filled rectangle opens "Shape Settings" with
its fill attributes enabled; there "Fill with background color, frame with foreground
color" is switched on from the keyboard, and a drag over the picture then draws a rectangle filled with
the background colour inside a frame of the foreground colour (the saved file read by
Pillow). The program quits and starts again, and a second rectangle is drawn the same
way: the setting was kept.""" 

import os

from journey import Session, main, press_drag, solid_picture_box, toolbox_button, wait_saved, wait_steady, wait_until

BLUE = (30, 90, 200)


def filled_rectangle_button(s, toolbox):
    """The filled rectangle: the button in row 5 of the toolbox's left column."""
    return toolbox_button(s, toolbox, 5 * 2)


def open_settings(s, button):
    s.run(["xdotool", "mousemove", "--sync", str(button[0]), str(button[1]), "click", "--repeat", "2",
           "--delay", "80", "1"])
    s.wait_window("^Shape Settings$")


def draw_and_save(s, win, path, keep, start, end):
    """Draws a rectangle from image point start to end, saves, and answers the saved pixels."""
    from PIL import Image
    import numpy as np
    box = wait_steady(lambda: solid_picture_box(s, win, BLUE), 60, "the picture on the screen")
    wx, wy, _, _ = s.geometry(win)
    x0, y0 = wx + box[0], wy + box[1]
    press_drag(s, (x0 + start[0], y0 + start[1]), (x0 + end[0], y0 + end[1]), sync=True)
    wait_until(lambda: "*" in s.title(win), 60, "the edited mark after the drag")
    before = os.stat(path).st_mtime_ns
    s.key(win, "ctrl+s")
    wait_saved(s, win, path, before, keep=keep)
    wait_until(lambda: "*" not in s.title(win), 30, "the edited mark to go after the save")
    with Image.open(path) as out:
        return np.asarray(out.convert("RGB")).astype(int)


def check_rectangle(a, left, top, right, bottom):
    """Filled with the background colour (white), framed with the foreground colour (black)."""
    inside = a[top + 4:bottom - 4, left + 4:right - 4]
    assert (inside == 255).all(), "the rectangle is not filled with the background colour: %s" % (inside[0, 0],)
    frame = [tuple(a[(top + bottom) // 2, left]), tuple(a[top, (left + right) // 2]),
             tuple(a[(top + bottom) // 2, right - 1]), tuple(a[bottom - 1, (left + right) // 2])]
    assert all(p == (0, 0, 0) for p in frame), "the frame is not the foreground colour: %s" % (frame,)
    assert tuple(a[top - 3, left - 3]) == BLUE and tuple(a[bottom + 3, right + 3]) == BLUE, \
        "the picture changed around the rectangle"


def journey():
    from PIL import Image
    with Session(accessibility=True) as s:
        path = os.path.join(s.work, "shapes.png")
        Image.new("RGB", (240, 180), BLUE).save(path)
        app = s.launch(path)
        win = s.wait_window(r"shapes\.png")
        s.menu(win, "Window", "Toolbox")
        toolbox = s.wait_window("^Toolbox$")
        button = filled_rectangle_button(s, toolbox)
        s.click(*button)
        open_settings(s, button)
        # The pop-up's check boxes in order: antialias, from the centre, clip, fill. A
        # pop-up window is not on the accessibility bus, so the keyboard chooses the
        # fourth (a disabled one would be passed over).
        s.key(None, "Tab", "Tab", "Tab", "Tab", "space")
        s.key(None, "Escape")
        s.wait_no_window("^Shape Settings$")

        a = draw_and_save(s, win, path, (toolbox,), (40, 30), (160, 120))
        check_rectangle(a, 40, 30, 161, 121)

        s.key(win, "ctrl+w")
        s.wait_no_window(r"shapes\.png")
        s.key(s.wait_window("^Ordalith$"), "ctrl+q")
        assert s.wait_exit(app) == 0, "the program did not quit cleanly"

        # Started again, the pop-up shows the setting on and the tool draws with it.
        app = s.launch(path)
        win = s.wait_window(r"shapes\.png")
        toolbox = s.windows("^Toolbox$")
        if not toolbox:
            s.menu(win, "Window", "Toolbox")
        toolbox = s.wait_window("^Toolbox$")
        button = filled_rectangle_button(s, toolbox)
        s.click(*button)
        a = draw_and_save(s, win, path, (toolbox,), (180, 130), (230, 170))
        check_rectangle(a, 40, 30, 161, 121)
        check_rectangle(a, 180, 130, 231, 171)


if __name__ == "__main__":
    main(journey)
