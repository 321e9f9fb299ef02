"""Press to ink on a camera-size picture (a 6,000 x 4,000 JPEG, fitted at a quarter or less):
five strokes of the pen and five of the soft brush, each a press and a first move sent by
xdotool, show their ink at the press on the screen (a few pixels of the root window read
from the X server), the first on the fresh picture and the others each after Ctrl+Z took the stroke
before it away (which the screen shows too). The time from the press to the first grab that
shows the ink is printed for the benchmark notes, never bounded (a busy machine would fail
it)."""

import os
import plistlib
import statistics
import time

from brush_palettes_journey import choose_sub_tool
from journey import Session, main, toolbox_button, wait_steady, wait_until
from pen_overlay_journey import COLOUR, picture_box

PEN_PLACE = 4  # the pen: row 2, left column
SOFT_BRUSH = 0  # its place in the brush group's column of sub-tools
STROKES = 5
REACH = 6  # screen pixels read on each side of the press


class ScreenReader:
    """Reads a few screen pixels straight from the X server (XGetImage on the root window,
    a millisecond or so), where ImageMagick's import takes some 50 ms a grab: the time to
    the first ink is then the program's, not the grabs'."""

    def __init__(self, display):
        import ctypes
        import ctypes.util
        self.x = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
        self.x.XOpenDisplay.restype = ctypes.c_void_p
        self.x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x.XDefaultRootWindow.restype = ctypes.c_ulong
        self.x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        self.x.XGetImage.restype = ctypes.c_void_p
        self.x.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                     ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        self.x.XGetPixel.restype = ctypes.c_ulong
        self.x.XGetPixel.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int]
        self.x.XDestroyImage.argtypes = [ctypes.c_void_p]
        self.x.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.display = self.x.XOpenDisplay(display.encode())
        assert self.display, "cannot open the display %s" % display
        self.root = self.x.XDefaultRootWindow(self.display)

    def close(self):
        self.x.XCloseDisplay(self.display)

    def grab(self, x, y):
        """The screen's pixels within REACH of screen point (x, y): rows of (r, g, b)."""
        side = 2 * REACH + 1
        image = self.x.XGetImage(self.display, self.root, x - REACH, y - REACH, side, side, 0xFFFFFFFF, 2)  # ZPixmap
        assert image, "XGetImage failed at (%d, %d)" % (x, y)
        try:
            rows = []
            for j in range(side):
                row = []
                for i in range(side):
                    p = self.x.XGetPixel(image, i, j)
                    row.append(((p >> 16) & 255, (p >> 8) & 255, p & 255))
                rows.append(row)
            return rows
        finally:
            self.x.XDestroyImage(image)


def inked(a):
    """Whether the grab holds ink: a pixel clearly darker than the picture's colour."""
    return any(sum(p) - sum(COLOUR) < -60 for row in a for p in row)


def strokes(s, screen, win, box, what):
    """Five strokes across rows of the picture, each undone before the next: answers the
    milliseconds from each press to the grab that showed its ink."""
    wx, wy, _, _ = s.geometry(win)
    left, top, right, bottom = box
    x = wx + left + (right - left) // 5
    times = []
    for k in range(STROKES):
        y = wy + top + (bottom - top) * (k + 1) // (STROKES + 1)
        assert not inked(screen.grab(x, y)), "ink at (%d, %d) before the %s's stroke %d" % (x, y, what, k + 1)
        s.activate(win)
        # The press and a first move of two pixels, as a hand gives them.
        s.run(["xdotool", "mousemove", "--sync", str(x), str(y), "mousedown", "1",
               "mousemove", "--sync", str(x + 2), str(y)])
        pressed = time.monotonic()
        grabs = []

        def shows():
            grabs.append(time.monotonic())
            return inked(screen.grab(x, y))
        wait_until(shows, 30, "the %s's ink at the press of stroke %d%s" % (what, k + 1, " (after an undo)" if k else ""),
                   interval=0.001)
        times.append(((time.monotonic() - pressed) * 1000, len(grabs), (grabs[-1] - pressed) * 1000))
        for step in range(1, 4):
            s.run(["xdotool", "mousemove", "--sync", str(x + 2 + 20 * step), str(y)])
        s.run(["xdotool", "mouseup", "1"])
        wait_until(lambda: "*" in s.title(win), 30, "the edited mark after the %s's stroke %d" % (what, k + 1))
        s.key(win, "ctrl+z")
        wait_until(lambda: not inked(screen.grab(x, y)), 30, "Ctrl+Z to take the %s's stroke %d away" % (what, k + 1))
        wait_until(lambda: "*" not in s.title(win), 30, "the edited mark to go with the undone stroke")
    return times


def journey():
    from PIL import Image
    width, height = 6000, 4000
    with Session(accessibility=True) as s:
        path = os.path.join(s.work, "photo.jpg")
        Image.new("RGB", (width, height), COLOUR).save(path, quality=95)
        config = os.path.join(s.home, ".config", "Ordalith")
        os.makedirs(config, exist_ok=True)
        with open(os.path.join(config, "com.quenbright.ordalith9.plist"), "wb") as f:
            plistlib.dump({"edit last pen width": 20, "ODToolBrushDiameter": 120.0, "ODToolBrushHardness": 1.0,
                           "ODToolBrushFlow": 1.0, "ODToolBrushAlpha": 1.0, "ODToolBrushSpacing": 0.25}, f)
        s.launch(path)
        win = s.wait_window(r"photo\.jpg")
        box = wait_steady(lambda: picture_box(s, win), 90, "the picture on the screen")
        assert width / (box[2] - box[0]) >= 3.5, "the picture is not fitted at a quarter or less: %s" % (box,)

        s.menu(win, "Window", "Toolbox")
        toolbox = s.wait_window("^Toolbox$")
        s.click(*toolbox_button(s, toolbox, PEN_PLACE))
        screen = ScreenReader(s.display)
        pen = strokes(s, screen, win, box, "pen")
        choose_sub_tool(s, toolbox, SOFT_BRUSH)
        brush = strokes(s, screen, win, box, "soft brush")

        wx, wy, _, _ = s.geometry(win)
        started = time.monotonic()
        screen.grab(wx + box[0] + 10, wy + box[1] + 10)
        one = (time.monotonic() - started) * 1000
        screen.close()
        for name, found in (("pen", pen), ("soft brush", brush)):
            # The press to the start of the grab that first showed the ink, an upper bound of
            # the program's part (the grab before it began too early).
            starts = [t for _, _, t in found]
            print("%s: press to ink, to the start of the grab that showed it: %s ms, grabs %s (fresh %.0f; after "
                  "an undo median %.0f, worst %.0f); one grab %.1f ms" % (
                      name, [round(t) for t in starts], [n for _, n, _ in found], starts[0],
                      statistics.median(starts[1:]), max(starts[1:]), one))


if __name__ == "__main__":
    main(journey)
