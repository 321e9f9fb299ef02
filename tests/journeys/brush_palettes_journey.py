"""The retouching brushes' palettes. Chosen from the brush group's sub-tools, the dodge
tool shows its palette; an exposure typed there as 150 % is kept at 100 %: two strokes
over the same columns of a picture whose rows are all alike, one after typing 150 and
one after typing 100, leave the same pixels (the saved file, read by Pillow, compared
with numpy), and the picture did change under them. Then the dodge palette is dragged by
its title bar, the blur tool is chosen and Window > Brush Palette shows the blur palette
alone, its top-left corner where the dodge palette's was although the two differ in
height; after quitting, the corner kept in the preferences file (read by plistutil) is
that same point."""

import os
import re

from journey import Session, main, stored_preference, text, toolbox_button, type_into, wait_saved, wait_steady, wait_until

BLUE = 77
SCREEN_HEIGHT = 1080
BRUSH_GROUP = 20  # the brush group's place among the toolbox's buttons (two columns)
DODGE, BLUR = 1, 3  # their places in the group's column of sub-tools


def picture_box(s, win):
    """The picture's bounding box in a screenshot of the window (blue 77, red the column),
    or None while it does not show."""
    from PIL import Image
    import numpy as np
    shot = s.screenshot(os.path.join(s.dir, "window.png"), win)
    a = np.asarray(Image.open(shot).convert("RGB")).astype(int)
    mask = (abs(a[..., 2] - BLUE) <= 2) & (abs(a[..., 1] - 100) <= 2)
    xs, = np.nonzero(mask.sum(0) >= 100)
    ys, = np.nonzero(mask.sum(1) >= 100)
    if len(xs) < 100 or len(ys) < 100:
        return None
    return xs.min(), ys.min(), xs.max() + 1, ys.max() + 1


def choose_sub_tool(s, toolbox, place):
    """Holds the press on the brush group until its column opens and picks the sub-tool."""
    group = toolbox_button(s, toolbox, BRUSH_GROUP)

    def sub_tools():
        for w in s.app_windows():
            if s.geometry(w)[2:] == (28, 6 * 28):
                return w
        return None
    s.run(["xdotool", "mousemove", "--sync", str(group[0]), str(group[1]), "mousedown", "1"])
    column_window = wait_until(sub_tools, 30, "the brush group's sub-tools")
    s.run(["xdotool", "mouseup", "1"])
    cx, cy, cw, _ = s.geometry(column_window)
    s.click(cx + cw // 2, cy + place * 28 + 14)
    wait_until(lambda: column_window not in s.app_windows(), 30, "the sub-tool column to close")


def drag(s, start, end, steps=24):
    s.run(["xdotool", "mousemove", "--sync", str(start[0]), str(start[1]), "mousedown", "1"])
    for step in range(1, steps + 1):
        s.run(["xdotool", "mousemove", "--sync", str(start[0] + (end[0] - start[0]) * step // steps),
               str(start[1] + (end[1] - start[1]) * step // steps)])
    s.run(["xdotool", "mouseup", "1"])


def settled_geometry(s, window):
    """The window's geometry once two readings a moment apart agree."""
    seen = []

    def settled():
        seen.append(s.geometry(window))
        return len(seen) > 1 and seen[-1] == seen[-2] and seen[-1]
    return wait_until(settled, 30, "window %d to settle" % window, interval=0.2)


def set_field(s, palette, name, value, shown):
    field = s.wait_control("^%s$" % palette, name=name, role="text")
    type_into(s, s.wait_window("^%s$" % palette), field, value)
    wait_until(lambda: text(s.control("^%s$" % palette, name=name, role="text")) == shown, 30,
               "%s %s to show %s" % (palette, name, shown))


def shown_palette(s, win, title):
    """The palette titled so, once it shows; Window > Brush Palette when it does not yet."""
    found = s.windows("^%s$" % title)
    if not found:
        s.menu(win, "Window", "Brush Palette")
    return s.wait_window("^%s$" % title)


def journey():
    from PIL import Image
    import numpy as np
    width, height = 320, 240
    with Session(accessibility=True) as s:
        path = os.path.join(s.work, "brushes.png")
        src = np.zeros((height, width, 3), np.uint8)
        src[..., 0] = (40 + np.arange(width) * 170 // width)[None, :]
        src[..., 1] = 100
        src[..., 2] = BLUE
        Image.fromarray(src).save(path)
        src = src.astype(int)
        app = s.launch(path)
        win = s.wait_window(r"brushes\.png")
        box = wait_steady(lambda: picture_box(s, win), 60, "the picture on the screen")
        assert box[2] - box[0] >= width - 4, "the picture is not shown at 100 %%: %s" % (box,)

        s.menu(win, "Window", "Toolbox")
        toolbox = s.wait_window("^Toolbox$")

        # The dodge tool and its palette; a wide soft brush.
        choose_sub_tool(s, toolbox, DODGE)
        dodge = shown_palette(s, win, "Dodge")
        set_field(s, "Dodge", "Diameter:", "30", "30")

        wx, wy, _, _ = s.geometry(win)
        x0, y0 = wx + box[0], wy + box[1]
        # The strokes start clear of the palette, which may stand over the picture's left
        # (a palette beside the strokes' span, right of it or below it, is no matter).
        px, py, pw, ph = s.geometry(dodge)
        over = py < y0 + 206 and px < x0 + 280 and px + pw > x0 + 40
        start = max(x0 + 40, px + pw + 12) if over else x0 + 40
        assert start < x0 + 240, "the palette covers the picture: %s" % ((px, py, pw, ph),)

        def stroke(row):
            drag(s, (start, y0 + row), (x0 + 280, y0 + row))

        set_field(s, "Dodge", "Exposure:", "150", "100%")
        stroke(60)
        wait_until(lambda: "*" in s.title(win), 60, "the edited mark after the first stroke")
        set_field(s, "Dodge", "Exposure:", "100", "100%")
        stroke(180)

        before = os.stat(path).st_mtime_ns
        s.key(win, "ctrl+s")
        wait_saved(s, win, path, before, keep=(toolbox, dodge))
        with Image.open(path) as out:
            a = np.asarray(out.convert("RGB")).astype(int)
        assert a.shape == src.shape, "the saved picture is %s" % (a.shape,)
        first, second = a[35:86], a[155:206]
        assert (abs(first - src[35:86]) > 8).any(), "the stroke at 150 % left the picture as it was"
        worst = abs(first - second).max()
        assert worst <= 1, "the stroke typed at 150 %% differs from the one at 100 %% by up to %d" % worst

        # Drag the dodge palette by its title bar; its corner is the brush palettes' one.
        dx, dy, dw, dh = s.geometry(dodge)
        # Towards the middle of the screen, so that the palette stays wholly on it.
        across = 170 if dx + dw // 2 < 960 else -170
        drag(s, (dx + dw // 2, max(1, dy - 8)), (dx + dw // 2 + across, max(1, dy - 8) + 90), steps=17)
        wait_until(lambda: s.geometry(dodge)[:2] != (dx, dy), 30, "the dodge palette to move")
        moved = settled_geometry(s, dodge)

        choose_sub_tool(s, toolbox, BLUR)
        s.menu(win, "Window", "Brush Palette")
        blur = s.wait_window("^Blur$")
        s.wait_no_window("^Dodge$")
        bx, by, bw, bh = settled_geometry(s, blur)
        assert bh != moved[3], "the two palettes have the same height (%s, %s): the case proves nothing" % (moved, (bx, by, bw, bh))
        assert (bx, by) == moved[:2], \
            "the blur palette opened at %s, not at the dodge palette's corner %s" % ((bx, by), moved[:2])

        s.key(win, "ctrl+q")
        assert s.wait_exit(app, 60) == 0
        kept = stored_preference(s, "ODBrushPalettePosition")
        m = re.fullmatch(r"\{(-?[\d.]+), (-?[\d.]+)\}", kept or "")
        assert m, "the kept position is %r" % kept
        point = (round(float(m.group(1))), SCREEN_HEIGHT - round(float(m.group(2))))
        assert point == (bx, by), "the kept corner %s (screen %s) is not the palette's %s" % (kept, point, (bx, by))


if __name__ == "__main__":
    main(journey)
