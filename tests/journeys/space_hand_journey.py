"""Space holds the hand: a drag while Space is held scrolls a picture larger than its
window, and once Space is up a drag is the tool's again (a selection, which Escape
drops) and scrolls nothing. The
picture's red channel counts its columns, so the colour under the window's centre (read
from screenshots) tells which column shows there."""

import os

from journey import Session, full_size, main, wait_until
from zoom_keys_journey import wait_zoom


def centre_column(s, win):
    """The picture column shown at the window's centre (its red value), read from a
    screenshot; None while the picture does not show there."""
    from PIL import Image
    shot = s.screenshot(os.path.join(s.dir, "window.png"), win)
    with Image.open(shot) as im:
        rgb = im.convert("RGB")
        r, g, b = rgb.getpixel((rgb.width // 2, rgb.height // 2))
    return r if abs(g - 90) <= 3 and abs(b - 200) <= 3 else None


def wait_settled(s, win, before, what):
    """The centre column once it has moved from `before` and two screenshots in a row agree:
    a slow build may still be drawing the drag's later steps when the first change shows."""
    seen = []

    def settled():
        seen.append(centre_column(s, win))
        return len(seen) >= 2 and seen[-1] is not None and seen[-1] != before and seen[-1] == seen[-2] and seen[-1]

    return wait_until(settled, 30, what)


def drag(s, start, end, steps=10):
    s.run(["xdotool", "mousemove", "--sync", str(start[0]), str(start[1]), "mousedown", "1"])
    for step in range(1, steps + 1):
        s.run(["xdotool", "mousemove", "--sync", str(start[0] + (end[0] - start[0]) * step // steps),
               str(start[1] + (end[1] - start[1]) * step // steps)])
    s.run(["xdotool", "mouseup", "1"])


def journey():
    from PIL import Image
    # 250 columns of distinct red, each 16 pixels wide: wider than any window here, with
    # room to scroll both ways from the centre.
    width, height = (4000, 1400) if full_size() else (4000, 300)
    with Session(accessibility=True) as s:
        path = os.path.join(s.work, "wide.png")
        im = Image.new("RGB", (width, height))
        im.putdata([(x // 16, 90, 200) for y in range(height) for x in range(width)])
        im.save(path)
        s.launch(path)
        win = s.wait_window(r"wide\.png")
        wait_zoom(s, win, lambda z: z > 0, "the zoom in the bottom bar")
        s.key(win, "ctrl+1")
        wait_zoom(s, win, lambda z: z == 100, "Ctrl+1 to show 100 %")
        before = wait_until(lambda: centre_column(s, win), 60, "the picture at the window's centre")
        wx, wy, ww, wh = s.geometry(win)
        centre = (wx + ww // 2, wy + wh // 2)

        s.activate(win)
        s.run(["xdotool", "keydown", "space"])
        drag(s, (centre[0] + 100, centre[1]), (centre[0] - 100, centre[1]))
        s.run(["xdotool", "keyup", "space"])
        moved = wait_settled(s, win, before, "the picture to scroll under the hand")
        # 200 points to the left: 12.5 columns of 16 pixels further right.
        assert abs((moved - before) - 12.5) <= 1, "the hand scrolled %d columns, not 12.5" % (moved - before)

        drag(s, (centre[0] + 100, centre[1] + 20), (centre[0] - 100, centre[1] + 20))
        # The tool's selection shades the rest of the picture; Escape drops it.
        s.key(win, "Escape")
        after = wait_until(lambda: centre_column(s, win), 30, "the picture at the centre again")
        assert after == moved, "a drag without Space scrolled the picture (%d then %d)" % (moved, after)


if __name__ == "__main__":
    main(journey)
