"""The information palette opens beside the image window where the screen has room: with
a picture fitted to the screen's height there is no room below the window, so the palette
stands right of it instead of over its scroll bar (Window > Information, by the mouse on
the menu bar's titles, found through the accessibility bus)."""

import os

from journey import Session, full_size, main, wait_until


def journey():
    from PIL import Image
    with Session(1920, 1080, accessibility=True) as s:
        picture = os.path.join(s.work, "tall.png")
        side = (3000, 4000) if full_size() else (750, 1000)
        Image.new("RGB", side, (90, 120, 150)).save(picture)
        s.launch(picture)
        win = s.wait_window("tall.png")
        wx, wy, ww, wh = s.settled_geometry(win)
        s.menu(win, "Window", "Information")
        palette = wait_until(lambda: [w for w in s.windows("Info") if w != win], 30, "the information palette")[0]
        # Where the palette stands once the window manager has placed it: just mapped, it
        # is still where the program first put it.
        px, py, pw, ph = s.settled_geometry(palette)
        overlap_x = min(wx + ww, px + pw) - max(wx, px)
        overlap_y = min(wy + wh, py + ph) - max(wy, py)
        assert overlap_x <= 0 or overlap_y <= 0, \
            "the palette %s covers the window %s" % ((px, py, pw, ph), (wx, wy, ww, wh))
        assert px + pw <= 1920 and py + ph <= 1080, "the palette leaves the screen: %s" % ((px, py, pw, ph),)
        # Beside the window: its left edge at the window's right edge, the tops level
        # (within the window manager's frame).
        assert abs(px - (wx + ww)) <= 40 and abs(py - wy) <= 40, \
            "the palette %s is not beside the window %s" % ((px, py, pw, ph), (wx, wy, ww, wh))


if __name__ == "__main__":
    main(journey)
