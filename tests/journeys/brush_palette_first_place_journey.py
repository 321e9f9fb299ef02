"""A brush palette shown for the first time (no place of its own stored) opens wholly on
the screen's work area and off the image window's menu bar: the soft brush chosen from
the toolbox's brush group shows the Brush palette, whose frame (xdotool) meets neither
the screen's edges nor the menu bar (its place read over the accessibility bus)."""

import os

from brush_palettes_journey import choose_sub_tool
from journey import Session, extents, main, wait_until

SCREEN = (1920, 1080)


def journey():
    from PIL import Image
    with Session(accessibility=True) as s:
        source = os.path.join(s.work, "photo.png")
        Image.new("RGB", (800, 600), (90, 120, 160)).save(source)
        s.launch(source)
        win = s.wait_window(r"^photo\.png")
        s.menu(win, "Window", "Toolbox")
        toolbox = s.wait_window("^Toolbox$")
        choose_sub_tool(s, toolbox, 0)  # the soft brush, first of the column
        palette = s.wait_window("^Brush$")
        seen = []

        def settled():
            seen.append(s.settled_geometry(palette))
            return len(seen) > 1 and seen[-1] == seen[-2] and seen[-1]
        x, y, w, h = wait_until(settled, 30, "the palette to settle", interval=0.3)
        assert x >= 0 and y >= 0 and x + w <= SCREEN[0] and y + h <= SCREEN[1], \
            "the Brush palette at %s is not wholly on the screen" % ((x, y, w, h),)
        bars = s.menu_bars(r"^photo\.png")
        assert bars, "no menu bar found in the image window"
        bx, by, bw, bh = extents(bars[0])
        overlaps = x < bx + bw and bx < x + w and y < by + bh and by < y + h
        assert not overlaps, "the Brush palette at %s lies over the window's menu bar at %s" % (
            (x, y, w, h), (bx, by, bw, bh))


if __name__ == "__main__":
    main(journey)
