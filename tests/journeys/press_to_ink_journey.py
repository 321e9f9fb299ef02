"""Press to ink: on a camera-size JPEG (6,000 x 4,000, one layer, no alpha) and a
2,400 x 1,600 PNG, fitted and at 100 %, the pen and the soft brush show their ink at the
press, and on a camera-size grey JPEG the pen and the burn brush. Each press is an XTest button event sent from this process and the screen under
the pointer is read straight from the X server until it shows ink: the first stroke on
the fresh picture and the first after a Ctrl+Z must ink within 30 ms and within twice a
later stroke's time in the same run (the program's work at a press is the dab's, not the
picture's). Then on the PNG a stroke, its undo and its redo are saved and read back by
Pillow: the undone picture is the original, the redone one the stroked one, exactly."""

import os
import plistlib
import time

from brush_palettes_journey import choose_sub_tool
from journey import Session, main, open_through_file_menu, toolbox_button, wait_saved, wait_steady, wait_until
from pen_overlay_journey import COLOUR, picture_box

PEN_PLACE = 4  # the pen: row 2, left column
SOFT_BRUSH, BURN = 0, 2  # their places in the brush group's column of sub-tools
GREY = 220  # the grey picture's level: as light as COLOUR, which the ink is told from
REACH = 6  # screen pixels read on each side of the press
BOUND_MS = 30
# The least bound against a later stroke, which inks in 1-5 ms: below it the differences
# are the X server's, the scheduler's and the press's own small work beside the dab (the
# undo step's file made, the first brush mask of the picture's size filled white, the
# overlay's first pages faulted in), up to 10 ms at a load of 50 on 15 cores, where work
# on the whole picture costs 12 to 30 ms (the 2,400 x 1,600 picture) and 17 to 200 ms
# (the 6,000 x 4,000 one).
FLOOR_MS = 15


class Screen:
    """The X server from this process: XTest presses and releases, and a few screen pixels
    read with XGetImage (a millisecond or so, where ImageMagick's import takes some 50 ms),
    so that the time to the ink is the program's."""

    def __init__(self, display):
        import ctypes
        import ctypes.util
        self.x = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
        self.t = ctypes.CDLL(ctypes.util.find_library("Xtst") or "libXtst.so.6")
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
        self.x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        self.x.XDisplayWidth.argtypes = self.x.XDisplayHeight.argtypes = [ctypes.c_void_p, ctypes.c_int]
        self.t.XTestFakeButtonEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
        self.t.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.c_int,
                                                ctypes.c_ulong]
        self.display = self.x.XOpenDisplay(display.encode())
        assert self.display, "cannot open the display %s" % display
        self.root = self.x.XDefaultRootWindow(self.display)

    def close(self):
        self.x.XCloseDisplay(self.display)

    def move(self, x, y):
        self.t.XTestFakeMotionEvent(self.display, -1, x, y, 0)
        self.x.XSync(self.display, 0)

    def button(self, down):
        self.t.XTestFakeButtonEvent(self.display, 1, 1 if down else 0, 0)
        self.x.XSync(self.display, 0)

    def digest(self):
        """A digest of the whole screen's pixels: the same twice in a row once the program
        has drawn what a click asked of it."""
        import ctypes
        import hashlib
        width = self.x.XDisplayWidth(self.display, 0)
        height = self.x.XDisplayHeight(self.display, 0)
        image = self.x.XGetImage(self.display, self.root, 0, 0, width, height, 0xFFFFFFFF, 2)  # ZPixmap
        assert image, "XGetImage failed on the screen"
        try:
            # XImage: width, height, xoffset, format (ints), then the data pointer; its
            # bytes_per_line after byte_order, bitmap_unit, bitmap_bit_order, bitmap_pad, depth.
            data = ctypes.c_void_p.from_address(image + 16).value
            per_line = ctypes.c_int.from_address(image + 44).value
            return hashlib.sha1(ctypes.string_at(data, per_line * height)).hexdigest()
        finally:
            self.x.XDestroyImage(image)

    def inked(self, x, y):
        """Whether the screen within REACH of (x, y) holds a pixel clearly darker than the
        picture's colour."""
        side = 2 * REACH + 1
        image = self.x.XGetImage(self.display, self.root, x - REACH, y - REACH, side, side, 0xFFFFFFFF, 2)  # ZPixmap
        assert image, "XGetImage failed at (%d, %d)" % (x, y)
        try:
            for j in range(side):
                for i in range(side):
                    p = self.x.XGetPixel(image, i, j)
                    if ((p >> 16) & 255) + ((p >> 8) & 255) + (p & 255) - sum(COLOUR) < -60:
                        return True
            return False
        finally:
            self.x.XDestroyImage(image)


def stroke(s, screen, win, x, y, what, mark_within=30):
    """One stroke at screen point (x, y): answers the milliseconds from the press to the end
    of the read that first showed its ink. mark_within: the seconds the title has, once the
    ink shows and the button is up, to show the edited mark."""
    assert not screen.inked(x, y), "ink at (%d, %d) before %s" % (x, y, what)
    # The pointer comes to rest first, as a hand's does before it presses: the program
    # has drawn what the move asked of it (the rulers' marks, the window entered).
    screen.move(x, y)
    wait_steady(screen.digest, 30, "the screen with the pointer at rest for %s" % what, interval=0.02)
    pressed = time.monotonic()
    screen.button(True)
    wait_until(lambda: screen.inked(x, y), 30, "the ink of %s" % what, interval=0)
    ms = (time.monotonic() - pressed) * 1000
    for step in range(1, 4):
        screen.move(x + 15 * step, y)
    screen.button(False)
    wait_until(lambda: "*" in s.title(win), mark_within, "the edited mark after %s" % what)
    return ms


def undo(s, screen, win, x, y, what):
    s.key(win, "ctrl+z")
    wait_until(lambda: not screen.inked(x, y), 30, "Ctrl+Z to take %s away" % what)


def timed_strokes(s, screen, win, box, name, tool, fresh):
    """The tool's first stroke (on the fresh picture, or after the other tool's), then
    twice a stroke after a Ctrl+Z and a later one without an undo between: answers the
    failures against the bounds and prints the times. The best of the two after Ctrl+Z
    and of the two later ones are compared: a fault of the program's is in both."""
    wx, wy, _, _ = s.geometry(win)
    left, top, right, bottom = box
    x = wx + left + (right - left) // 4
    y1, y2 = wy + top + (bottom - top) // 3, wy + top + 2 * (bottom - top) // 3
    what = "%s, %s" % (name, tool)
    # The toolbox had the focus: the picture's window is brought forward first, as the
    # hand's first click into it would, so that the press times the stroke, not the
    # window redrawing its scroll bars and rulers as it becomes active.
    s.activate(win)
    first = stroke(s, screen, win, x, y1, "the first stroke (%s%s)" % (what, ", fresh" if fresh else ""))
    undo(s, screen, win, x, y1, "the first stroke (%s)" % what)
    after, later = [], []
    for _ in range(2):
        after.append(stroke(s, screen, win, x, y1, "the stroke after Ctrl+Z (%s)" % what))
        later.append(stroke(s, screen, win, x, y2, "a later stroke (%s)" % what))
        undo(s, screen, win, x, y2, "the later stroke (%s)" % what)
        undo(s, screen, win, x, y1, "the stroke after Ctrl+Z (%s)" % what)
    wait_until(lambda: "*" not in s.title(win), 30, "the edited mark to go with the undone strokes (%s)" % what)
    print("%s: press to ink %.1f ms (%s), after Ctrl+Z %s ms, later %s ms" % (
        what, first, "fresh" if fresh else "first", ", ".join("%.1f" % t for t in after),
        ", ".join("%.1f" % t for t in later)))
    bound = min(BOUND_MS, max(2 * min(later), FLOOR_MS))
    return ["%s: %s %.1f ms > %.1f ms (a later stroke %.1f ms)" % (what, label, ms, bound, min(later))
            for label, ms in (("the first stroke", first), ("after Ctrl+Z", min(after))) if ms > bound]


def picture(s, screen, win, toolbox, path, name, exact, tools=("pen", "soft brush"), colour=COLOUR):
    """The tools (the pen, the soft brush, the burn brush), fitted and at 100 %, on the
    picture of the window; with exact, a stroke saved stroked, undone and redone, read back
    by Pillow. Answers the failures against the time bounds."""
    from PIL import Image
    import numpy as np
    original = np.asarray(Image.open(path).convert("RGB")).copy()
    failures = []
    fresh = True
    for zoom in ("fitted", "100 %"):
        if zoom == "100 %":
            s.menu(win, "View", "Actual Size")
        box = wait_steady(lambda: picture_box(s, win, colour), 90, "the picture on the screen (%s, %s)" % (name, zoom))
        for tool in tools:
            if tool == "pen":
                s.click(*toolbox_button(s, toolbox, PEN_PLACE))
            else:
                choose_sub_tool(s, toolbox, SOFT_BRUSH if tool == "soft brush" else BURN)
            # A hand presses once the tool shows chosen, not while the program still
            # draws the toolbox and palettes the choice changed.
            wait_steady(screen.digest, 30, "the screen after choosing the %s" % tool, interval=0.05)
            failures += timed_strokes(s, screen, win, box, "%s %s" % (name, zoom), tool, fresh)
            fresh = False
    if exact:
        wx, wy, _, _ = s.geometry(win)
        left, top, right, bottom = box
        x, y = wx + (left + right) // 2, wy + (top + bottom) // 2
        stroke(s, screen, win, x, y, "the stroke to save")
        saved = {}
        palettes = tuple(w for w in s.app_windows() if w != win)  # the toolbox and the brush's palette
        for state, keys in (("stroked", None), ("undone", "ctrl+z"), ("redone", "ctrl+shift+z")):
            if keys:
                s.key(win, keys)
                wait_until(lambda: screen.inked(x, y) == (state == "redone"), 30, "%s to show" % keys)
            before = os.stat(path).st_mtime_ns
            s.key(win, "ctrl+s")
            wait_saved(s, win, path, before, keep=palettes)
            with Image.open(path) as im:
                saved[state] = np.asarray(im.convert("RGB")).copy()
        assert (saved["stroked"] != original).any(), "the saved stroke left the picture as it was"
        assert (saved["undone"] == original).all(), "the undone picture differs from the original at %d " \
            "pixels" % (saved["undone"] != original).any(-1).sum()
        assert (saved["redone"] == saved["stroked"]).all(), "the redone picture differs from the stroked one " \
            "at %d pixels" % (saved["redone"] != saved["stroked"]).any(-1).sum()
    return failures


def journey():
    from PIL import Image
    with Session(accessibility=True) as s:
        jpeg = os.path.join(s.work, "photo.jpg")
        Image.new("RGB", (6000, 4000), COLOUR).save(jpeg, quality=95)
        png = os.path.join(s.work, "scan.png")
        Image.new("RGB", (2400, 1600), COLOUR).save(png)
        grey = os.path.join(s.work, "grey.jpg")
        Image.new("L", (6000, 4000), GREY).save(grey, quality=95)
        config = os.path.join(s.home, ".config", "Ordalith")
        os.makedirs(config, exist_ok=True)
        with open(os.path.join(config, "com.quenbright.ordalith9.plist"), "wb") as f:
            # The burn brush darkens by a third at full exposure over the whole range.
            plistlib.dump({"edit last pen width": 20, "ODToolBrushDiameter": 120.0, "ODToolBrushHardness": 0.5,
                           "ODToolBrushFlow": 1.0, "ODToolBrushAlpha": 1.0, "ODToolBrushSpacing": 0.25,
                           "ODToolBurnBrushDiameter": 120.0, "ODToolBurnBrushHardness": 0.5,
                           "ODToolBurnBrushFlow": 1.0, "ODToolBurnBrushExposure": 1.0, "ODToolBurnBrushRange": 0}, f)
        s.launch(jpeg)
        win = s.wait_window(r"photo\.jpg")
        wait_steady(lambda: picture_box(s, win), 90, "the picture on the screen")
        s.menu(win, "Window", "Toolbox")
        toolbox = s.wait_window("^Toolbox$")
        screen = Screen(s.display)
        try:
            failures = picture(s, screen, win, toolbox, jpeg, "6,000 x 4,000 JPEG", False)
            # The PNG opened fresh in the same program, the JPEG's window closed.
            second = open_through_file_menu(s, win, png, r"scan\.png")
            s.key(win, "ctrl+w")
            s.wait_no_window(r"photo\.jpg")
            failures += picture(s, screen, second, toolbox, png, "2,400 x 1,600 PNG", True)
            # A grey picture: shown straight from its grey layer, the view reducing and
            # redrawing only what the stroke changed.
            third = open_through_file_menu(s, second, grey, r"grey\.jpg")
            s.key(second, "ctrl+w")
            s.wait_no_window(r"scan\.png")
            failures += picture(s, screen, third, toolbox, grey, "6,000 x 4,000 grey JPEG", False, ("pen", "burn"),
                                (GREY,) * 3)
        finally:
            screen.close()
        assert not failures, "slow first ink:\n  " + "\n  ".join(failures)


if __name__ == "__main__":
    main(journey)
