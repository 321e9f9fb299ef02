"""Zoom key latency on a camera-size picture: the window shows the 6,000 x 4,000 photo of
window_open.py; each zoom key (Ctrl++ and Ctrl+- in turn, from one step below the fitted picture) is
timed from the key sent by XTest to the first screen on which the green block at the
picture's centre has its new size, read from the X server. GIMP, where installed, is
timed on the same file and display (its keys come from xdotool, whose own time
is measured and taken off). Medians are printed, and the ratio.

    /usr/bin/python3 bench/zoom_latency.py build/release/bin/ordalith [presses] [picture.jpg]
"""

import ctypes
import os
import statistics
import subprocess
import shutil
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "journeys"))
from journey import Session  # noqa: E402
from window_open import BLOCK, Screen, make_picture  # noqa: E402


def block_width(screen, top=0, rows=None):
    """The widest run of the block's colour on rows [top, top + rows) of the screen (every
    eighth row of the whole screen when no rows are given), in pixels."""
    import numpy
    x = screen.x
    rows = rows or screen.height
    im = x.XGetImage(screen.dpy, screen.root, 0, top, screen.width, rows, 0xFFFFFFFF, 2)
    if not im:
        return 0
    try:
        img = im.contents
        n = img.bytes_per_line * img.height
        raw = numpy.ctypeslib.as_array(img.data, shape=(n,)).reshape(img.height, img.bytes_per_line)
        bgr = raw[:, :img.width * 4].reshape(img.height, img.width, 4)[::8 if rows > 64 else 1, :, :3].astype(int)
        hit = (abs(bgr[..., 2] - BLOCK[0]) <= 12) & (abs(bgr[..., 1] - BLOCK[1]) <= 12) & \
              (abs(bgr[..., 0] - BLOCK[2]) <= 12)
        return int(hit.sum(axis=1).max())
    finally:
        x.XFree(im.contents.data)
        x.XFree(im)


def block_middle(screen):
    """The screen row through the middle of the block (found on the whole screen)."""
    import numpy
    x = screen.x
    im = x.XGetImage(screen.dpy, screen.root, 0, 0, screen.width, screen.height, 0xFFFFFFFF, 2)
    try:
        img = im.contents
        n = img.bytes_per_line * img.height
        raw = numpy.ctypeslib.as_array(img.data, shape=(n,)).reshape(img.height, img.bytes_per_line)
        bgr = raw[:, :img.width * 4].reshape(img.height, img.width, 4)[..., :3].astype(int)
        hit = (abs(bgr[..., 2] - BLOCK[0]) <= 12) & (abs(bgr[..., 1] - BLOCK[1]) <= 12) & \
              (abs(bgr[..., 0] - BLOCK[2]) <= 12)
        ys = numpy.nonzero(hit.sum(axis=1) > 4)[0]
        return int((ys.min() + ys.max()) // 2)
    finally:
        x.XFree(im.contents.data)
        x.XFree(im)


class Keys:
    """XTest key presses straight to the X server, with no process started per key."""

    def __init__(self, screen):
        self.x = screen.x
        self.xt = ctypes.CDLL("libXtst.so.6")
        self.x.XKeysymToKeycode.restype = ctypes.c_ubyte
        self.x.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        self.x.XStringToKeysym.restype = ctypes.c_ulong
        self.x.XStringToKeysym.argtypes = [ctypes.c_char_p]
        self.x.XFlush.argtypes = [ctypes.c_void_p]
        self.xt.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
        self.dpy = screen.dpy

    def code(self, name):
        return self.x.XKeysymToKeycode(self.dpy, self.x.XStringToKeysym(name.encode()))

    def press(self, *names):
        codes = [self.code(n) for n in names]
        for c in codes:
            self.xt.XTestFakeKeyEvent(self.dpy, c, 1, 0)
        for c in reversed(codes):
            self.xt.XTestFakeKeyEvent(self.dpy, c, 0, 0)
        self.x.XFlush(self.dpy)


def wait_for(condition, timeout, what):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        value = condition()
        if value:
            return value
        time.sleep(0.001)
    raise RuntimeError("timed out waiting for " + what)


def latencies(s, screen, send, argv, title, presses, zoom_out, zoom_in, settle=None, whole_screen=False):
    """Seconds from each zoom key to the block's new size on the screen."""
    p = subprocess.Popen(argv, env=s.env(), cwd=s.work, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    out = []
    try:
        win = s.wait_window(title, timeout=120)
        wait_for(lambda: block_width(screen) > 8, 120, "the picture of " + argv[0])
        if settle:
            settle(win)
        s.activate(win)
        time.sleep(1.0)  # the start-up's own work ends before the first key
        # One step out first: the fitted zoom may lie next to a step of the key's scale.
        send(zoom_out)
        time.sleep(1.0)
        # The zoom keeps the picture's centre in place: a band of rows through the block's
        # middle is read while waiting, a small read that keeps the polling quick.
        # GIMP zooms about the pointer, not the centre: its screen is read whole.
        band, rows = (0, None) if whole_screen else (max(0, block_middle(screen) - 4), 8)
        for n in range(presses + 1):
            before = block_width(screen, band, rows)
            start = time.monotonic()
            send(zoom_in if n % 2 == 0 else zoom_out)
            wait_for(lambda: abs(block_width(screen, band, rows) - before) > 2, 30, "the zoom of " + argv[0])
            elapsed = time.monotonic() - start
            if n:
                out.append(elapsed)
            time.sleep(0.3)  # the refined picture, if any, is drawn before the next key
    finally:
        p.terminate()
        try:
            p.wait(timeout=20)
        except subprocess.TimeoutExpired:
            p.kill()
            p.wait()
    return out


def main():
    program = os.path.abspath(sys.argv[1])
    presses = int(sys.argv[2]) if len(sys.argv) > 2 else 10
    os.environ["OD_ORDALITH"] = program
    with Session(width=1280, height=800) as s:
        picture = sys.argv[3] if len(sys.argv) > 3 else os.path.join(s.work, "photo.jpg")
        if not os.path.exists(picture):
            make_picture(picture)
        screen = Screen(s.display, s.width, s.height)
        keys = Keys(screen)
        ours = latencies(s, screen, lambda k: keys.press(*k), [program, picture], r"photo\.jpg", presses,
                         ("Control_L", "minus"), ("Control_L", "equal"))
        print("ordalith: median %.1f ms (%.1f to %.1f) over %d keys" % (
            1000 * statistics.median(ours), 1000 * min(ours), 1000 * max(ours), len(ours)), flush=True)
        if shutil.which("gimp"):
            # GIMP takes its keys from xdotool (it does not answer the XTest keys above);
            # the time xdotool itself takes to send one is measured and taken off.
            def xdotool(k):
                subprocess.run(["xdotool", "key", k], env=s.env(), check=True)
            start = time.monotonic()
            for _ in range(10):
                xdotool("shift")
            sending = (time.monotonic() - start) / 10
            theirs = latencies(s, screen, xdotool, ["gimp", "-n", "-s", "-d", picture], r"photo", presses,
                               "minus", "plus", whole_screen=True)
            theirs = [max(0.0, t - sending) for t in theirs]
            print("gimp: median %.1f ms (%.1f to %.1f), xdotool's own %.1f ms taken off; ratio %.2f" % (
                1000 * statistics.median(theirs), 1000 * min(theirs), 1000 * max(theirs), 1000 * sending,
                statistics.median(ours) / statistics.median(theirs)))

if __name__ == "__main__":
    main()
