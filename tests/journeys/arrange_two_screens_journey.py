"""Window > Arrange > Tile over two screens: the display is split into two monitors side by
side (RandR monitors, as two screens of one desktop show themselves), and five image
windows tiled from one of them put four in a 2 x 2 grid on the first screen and the fifth
filling the second. Horizontal Strips then stack three windows on the first screen from
the top down and two on the second. The windows' places are read back with xwininfo."""

import ctypes
import ctypes.util
import os
import sys

from journey import SKIP, Session, full_size, main, under_ci, wait_until

WIDTH, HEIGHT = 2400, 900
# Two monitors of the one display: the left 1200 x 900 (the primary one) and the right.
SCREENS = [(0, 0, 1200, 900), (1200, 0, 1200, 900)]
# The window manager's frame around a window's inside, and the rounding of the cells.
SLACK = 40


def close_to(actual, expected):
    return all(abs(a - e) <= SLACK for a, e in zip(actual, expected))


class MonitorInfo(ctypes.Structure):
    _fields_ = [("name", ctypes.c_ulong), ("primary", ctypes.c_int), ("automatic", ctypes.c_int),
                ("noutput", ctypes.c_int), ("x", ctypes.c_int), ("y", ctypes.c_int),
                ("width", ctypes.c_int), ("height", ctypes.c_int), ("mwidth", ctypes.c_int),
                ("mheight", ctypes.c_int), ("outputs", ctypes.POINTER(ctypes.c_ulong))]


class ScreenResources(ctypes.Structure):
    _fields_ = [("timestamp", ctypes.c_ulong), ("configTimestamp", ctypes.c_ulong), ("ncrtc", ctypes.c_int),
                ("crtcs", ctypes.POINTER(ctypes.c_ulong)), ("noutput", ctypes.c_int),
                ("outputs", ctypes.POINTER(ctypes.c_ulong))]


def split_into_monitors(display):
    """Declares the two monitors on the display's root window (as `xrandr --setmonitor`
    does), through libXrandr. The first takes the server's one output, so that the
    output's own whole-display monitor gives way to the two."""
    if not ctypes.util.find_library("Xrandr"):
        print("missing library: libXrandr (x11-utils, which scripts/install-deps.sh installs, brings it)")
        sys.exit(1 if under_ci() else SKIP)
    x11 = ctypes.CDLL(ctypes.util.find_library("X11"))
    xrandr = ctypes.CDLL(ctypes.util.find_library("Xrandr"))
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XDefaultRootWindow.restype = ctypes.c_ulong
    x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    xrandr.XRRAllocateMonitor.restype = ctypes.POINTER(MonitorInfo)
    xrandr.XRRAllocateMonitor.argtypes = [ctypes.c_void_p, ctypes.c_int]
    xrandr.XRRSetMonitor.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(MonitorInfo)]
    xrandr.XRRFreeMonitors.argtypes = [ctypes.POINTER(MonitorInfo)]
    xrandr.XRRGetScreenResourcesCurrent.restype = ctypes.POINTER(ScreenResources)
    xrandr.XRRGetScreenResourcesCurrent.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    xrandr.XRRFreeScreenResources.argtypes = [ctypes.POINTER(ScreenResources)]
    dpy = x11.XOpenDisplay(display.encode())
    assert dpy, "cannot open the display %s" % display
    root = x11.XDefaultRootWindow(dpy)
    resources = xrandr.XRRGetScreenResourcesCurrent(dpy, root)
    assert resources and resources.contents.noutput > 0, "the display has no RandR output"
    output = resources.contents.outputs[0]
    xrandr.XRRFreeScreenResources(resources)
    for i, (x, y, w, h) in enumerate(SCREENS):
        monitor = xrandr.XRRAllocateMonitor(dpy, 1 if i == 0 else 0)
        info = monitor.contents
        if i == 0:
            info.outputs[0] = output
        info.name = x11.XInternAtom(dpy, ("OD-%d" % (i + 1)).encode(), 0)
        info.primary = 1 if i == 0 else 0
        info.automatic = 0
        info.x, info.y, info.width, info.height = x, y, w, h
        info.mwidth, info.mheight = w * 254 // 960, h * 254 // 960
        xrandr.XRRSetMonitor(dpy, root, monitor)
        xrandr.XRRFreeMonitors(monitor)
    x11.XSync(dpy, 0)
    x11.XCloseDisplay(dpy)


def journey():
    from PIL import Image
    with Session(WIDTH, HEIGHT, accessibility=True) as s:
        split_into_monitors(s.display)
        side = (600, 400) if full_size() else (200, 150)
        names = ["one.png", "two.png", "three.png", "four.png", "five.png"]
        for i, name in enumerate(names):
            Image.new("RGB", side, (40 * i, 100, 160)).save(os.path.join(s.work, name))
        s.launch(*[os.path.join(s.work, name) for name in names])
        wins = [s.wait_window(r"^%s" % name.replace(".", r"\.")) for name in names]
        wait_until(lambda: all(s.geometry(w)[2] > 0 for w in wins), 30, "the five windows mapped")

        s.menu(wins[0], "Window", "Arrange", "Tile")
        left, right = SCREENS
        half_w, half_h = left[2] // 2, left[3] // 2
        cells = [(0, 0, half_w, half_h), (half_w, 0, half_w, half_h), (0, half_h, half_w, half_h),
                 (half_w, half_h, half_w, half_h), right]
        wait_until(lambda: all(close_to(s.geometry(w), c) for w, c in zip(wins, cells)), 30,
                   "four windows 2 x 2 on the first screen, the fifth filling the second: %s"
                   % [s.geometry(w) for w in wins])

        s.menu(wins[0], "Window", "Arrange", "Horizontal Strips")
        third, half = left[3] // 3, right[3] // 2
        strips = [(0, 0, left[2], third), (0, third, left[2], third), (0, 2 * third, left[2], third),
                  (right[0], 0, right[2], half), (right[0], half, right[2], half)]
        wait_until(lambda: all(close_to(s.geometry(w), c) for w, c in zip(wins, strips)), 30,
                   "three strips on the first screen and two on the second: %s" % [s.geometry(w) for w in wins])


if __name__ == "__main__":
    main(journey)
