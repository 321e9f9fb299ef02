"""The pen answers at once after an undo: on a picture that names the sRGB space (a PNG
with an sRGB chunk), a pen stroke drawn with real mouse moves shows its ink at each
pointer position; Ctrl+Z takes it away on the screen; a second stroke shows its ink at
each position as the first did, needing no more screen grabs (the root window read by
Pillow) until it shows than the first stroke did, within a margin. The time from each
move to the grab that first shows its ink is printed, not bounded: a grab itself takes
longer than the 16 ms the ink should take."""

import os
import struct
import time
import zlib

from journey import Session, main, toolbox_button, wait_steady, wait_until

BLUE = (30, 90, 200)
PEN_PLACE = 4  # the pen: row 2, left column


def png_with_srgb_chunk(path, width, height, colour):
    """A plain RGB PNG of one colour with an sRGB chunk after its header."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    row = b"\0" + bytes(colour) * width
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)))
        f.write(chunk(b"sRGB", b"\0"))
        f.write(chunk(b"IDAT", zlib.compress(row * height)))
        f.write(chunk(b"IEND", b""))


def shot(s, win):
    from PIL import Image
    import numpy as np
    return np.asarray(Image.open(s.screenshot(os.path.join(s.dir, "window.png"), win)).convert("RGB")).astype(int)


def picture_box(s, win):
    import numpy as np
    a = shot(s, win)
    ys, xs = np.nonzero(abs(a - np.array(BLUE)).sum(-1) <= 6)
    if len(xs) < 100:
        return None
    return xs.min(), ys.min(), xs.max() + 1, ys.max() + 1


def inked(a, x, y):
    """Whether the grab a shows ink within two pixels of window point (x, y)."""
    import numpy as np
    around = a[y - 2:y + 3, x - 2:x + 3]
    return bool((abs(around - np.array(BLUE)).sum(-1) > 60).any())


def stroke(s, win, box, y, what):
    """Draws a pen stroke across image row y in eight moves and answers, for each move,
    the seconds until a grab shows its ink."""
    wx, wy, _, _ = s.geometry(win)
    points = [(30 + 20 * i, y) for i in range(9)]
    sx, sy = wx + box[0], wy + box[1]
    s.run(["xdotool", "mousemove", "--sync", str(sx + points[0][0]), str(sy + y), "mousedown", "1"])
    latencies = []
    for x, _ in points[1:]:
        s.run(["xdotool", "mousemove", "--sync", str(sx + x), str(sy + y)])
        moved = time.monotonic()
        grabs = []

        def shows():
            grabs.append(1)
            return inked(shot(s, win), box[0] + x, box[1] + y)
        wait_until(shows, 30, "the %s's ink at image (%d, %d)" % (what, x, y))
        latencies.append((round((time.monotonic() - moved) * 1000), len(grabs)))
    s.run(["xdotool", "mouseup", "1"])
    return points, latencies


def journey():
    width, height = 240, 180
    with Session(accessibility=True) as s:
        path = os.path.join(s.work, "pen.png")
        png_with_srgb_chunk(path, width, height, BLUE)
        s.launch(path)
        win = s.wait_window(r"pen\.png")
        box = wait_steady(lambda: picture_box(s, win), 60, "the picture on the screen")
        assert box[2] - box[0] >= width - 8, "the picture is not shown at 100 %%: %s" % (box,)

        s.menu(win, "Window", "Toolbox")
        toolbox = s.wait_window("^Toolbox$")
        s.click(*toolbox_button(s, toolbox, PEN_PLACE))

        first, before = stroke(s, win, box, 50, "first stroke")
        wait_until(lambda: "*" in s.title(win), 30, "the edited mark after the first stroke")

        s.key(win, "ctrl+z")
        wait_until(lambda: not any(inked(shot(s, win), box[0] + x, box[1] + y) for x, y in first), 30,
                   "the undone stroke to leave the screen")

        second, after = stroke(s, win, box, 120, "second stroke")
        a = shot(s, win)
        missing = [(x, y) for x, y in second if not inked(a, box[0] + x, box[1] + y)]
        assert not missing, "the second stroke's ink is not on the screen at %s" % missing
        assert not any(inked(a, box[0] + x, box[1] + 50) for x, _ in first), "the undone stroke came back"
        # A grab takes longer than the program should to show a move's ink, so each move's
        # ink is normally in the first grab after it. A road that costs a repaint tens of
        # milliseconds after the undo needs a second grab on nearly every move; the margin
        # of half a stroke leaves room for a slow grab or the first repaint after the undo.
        grabs_before, grabs_after = sum(g for _, g in before), sum(g for _, g in after)
        assert grabs_after <= grabs_before + len(after) // 2, \
            "the pen lags after the undo: %d grabs until the ink showed, %d before it (%s; %s)" % (
                grabs_after, grabs_before, before, after)
        started = time.monotonic()
        shot(s, win)
        print("ink after each move (ms, grabs): first stroke %s; after the undo %s; one grab %d ms" % (
            before, after, round((time.monotonic() - started) * 1000)))


if __name__ == "__main__":
    main(journey)
