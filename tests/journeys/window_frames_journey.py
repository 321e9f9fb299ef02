"""The image window and its palettes are windows the window manager frames, on the screen:
the first image window's frame (its inside read with xwininfo, the title bar and borders
round it from _NET_FRAME_EXTENTS) lies inside the work area the window manager announces
(_NET_WORKAREA), and so does each palette opened from the Window menu (Position, Overview, Detail, Layers, Text), which has a frame
drawn by the window manager that offers moving and closing (_NET_FRAME_EXTENTS,
_NET_WM_ALLOWED_ACTIONS), moves when dragged by its title bar and closes with the window
manager's close key."""

import os
import re

from journey import Session, input_grabbed, main, wait_until

PALETTES = ["Position", "Overview", "Detail", "Layers", "Text"]


def work_area(s):
    out = s.run(["xprop", "-root", "_NET_WORKAREA"])
    x, y, w, h = [int(v) for v in re.findall(r"-?\d+", out.partition("=")[2])[:4]]
    return x, y, w, h


def frame_extents(s, window):
    """(left, right, top, bottom) of the window manager's frame; None before it has one."""
    out = s.run(["xprop", "-id", str(window), "_NET_FRAME_EXTENTS"], check=False)
    values = [int(v) for v in re.findall(r"-?\d+", out.partition("=")[2])]
    return tuple(values) if len(values) == 4 else None


def framed_inside(s, window, area, what):
    """Waits until the window has its frame and the whole frame lies inside the area."""
    ax, ay, aw, ah = area

    def inside():
        extents = frame_extents(s, window)
        if not extents or extents[2] <= 0:
            return None
        left, right, top, bottom = extents
        # xwininfo gives the inside's place; the frame surrounds it by the extents.
        ix, iy, iw, ih = s.geometry(window)
        box = (ix - left, iy - top, iw + left + right, ih + top + bottom)
        fx, fy, fw, fh = box
        ok = fx >= ax and fy >= ay and fx + fw <= ax + aw and fy + fh <= ay + ah
        return (box, extents) if ok else None
    try:
        return wait_until(inside, 30, what)
    except TimeoutError:
        raise AssertionError("%s: inside %s, frame extents %s, outside the work area %s" % (
            what, s.geometry(window), frame_extents(s, window), area))


def journey():
    from PIL import Image
    with Session(accessibility=True) as s:
        path = os.path.join(s.work, "framed.png")
        Image.new("RGB", (400, 300), (70, 130, 180)).save(path)
        s.launch(path)
        win = s.wait_front_window(r"^framed\.png")
        area = work_area(s)
        framed_inside(s, win, area, "the first image window's frame in the work area")

        for name in PALETTES:
            s.activate(win)
            s.menu(win, "Window", name)
            palette = s.wait_window("^%s$" % name)
            (fx, fy, fw, fh), (left, right, top, bottom) = framed_inside(
                s, palette, area, "the %s palette framed inside the work area" % name)
            actions = s.run(["xprop", "-id", str(palette), "_NET_WM_ALLOWED_ACTIONS"], check=False)
            for action in ("_NET_WM_ACTION_MOVE", "_NET_WM_ACTION_CLOSE"):
                assert action in actions, "the %s palette's frame offers no %s: %s" % (name, action, actions)

            # Dragged by the title bar the window manager drew.
            # Towards the screen's middle, so that no screen edge stops the move.
            x0, y0, _, _ = s.geometry(palette)
            sx = 1 if fx + fw // 2 < area[0] + area[2] // 2 else -1
            sy = 1 if fy + fh // 2 < area[1] + area[3] // 2 else -1
            grip = (fx + fw // 2, fy + max(1, top // 2))
            s.run(["xdotool", "mousemove", "--sync", str(grip[0]), str(grip[1]), "mousedown", "1"])
            for step in range(1, 11):
                s.run(["xdotool", "mousemove", "--sync", str(grip[0] + sx * 6 * step), str(grip[1] + sy * 5 * step)])
            s.run(["xdotool", "mouseup", "1"])
            wait_until(lambda: abs(s.geometry(palette)[0] - (x0 + sx * 60)) <= 2 and
                       abs(s.geometry(palette)[1] - (y0 + sy * 50)) <= 2, 30,
                       lambda: "the %s palette dragged by its title bar from %s (now %s)" % (
                           name, (x0, y0), s.geometry(palette)[:2]))

            # The press on the title bar gave it the focus: the manager's close key closes it,
            # once the manager has ended the move (its grab takes every key while it lasts).
            wait_until(lambda: s.active_window() == palette, 30,
                       "the %s palette active after the press on its title bar" % name)
            wait_until(lambda: not input_grabbed(s), 30, "the window manager's move of the %s palette ended" % name)
            s.key_until(palette, "alt+F4", lambda: not s.windows("^%s$" % name),
                        "the %s palette closed by the manager's close key" % name)


if __name__ == "__main__":
    main(journey)
