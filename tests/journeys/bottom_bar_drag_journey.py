"""Dragging the image window's bottom bar moves the window: the mouse pressed on the bar
between its controls and dragged by (150, 100) moves the window's inside by as much (read
back with xwininfo), its size unchanged. The bar hands the move to the window manager,
which starts from wherever the pointer is when the program reads it: the drag goes on only
once the manager has taken the move (its move cursor shows then), so that a busy program
reading the pointer late cannot shorten the drag."""

import ctypes
import os

from journey import Session, full_size, main, wait_until

# The cursor openbox shows while it moves a window.
MOVE_CURSOR = "fleur"


class _CursorImage(ctypes.Structure):
    _fields_ = [("x", ctypes.c_short), ("y", ctypes.c_short), ("width", ctypes.c_ushort),
                ("height", ctypes.c_ushort), ("xhot", ctypes.c_ushort), ("yhot", ctypes.c_ushort),
                ("cursor_serial", ctypes.c_ulong), ("pixels", ctypes.POINTER(ctypes.c_ulong)),
                ("atom", ctypes.c_ulong), ("name", ctypes.c_char_p)]


def cursor_name(display):
    """The name of the pointer's cursor as the X server shows it (XFixes). It only reads:
    a probe that grabbed the keyboard or the pointer would make the window manager's own
    grab fail, and the move with it, when the two met."""
    x11 = ctypes.CDLL("libX11.so.6")
    xfixes = ctypes.CDLL("libXfixes.so.3")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XFree.argtypes = [ctypes.c_void_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    xfixes.XFixesGetCursorImage.restype = ctypes.POINTER(_CursorImage)
    xfixes.XFixesGetCursorImage.argtypes = [ctypes.c_void_p]
    connection = x11.XOpenDisplay(display.encode())
    assert connection, "no connection to the display %s" % display
    try:
        image = xfixes.XFixesGetCursorImage(connection)
        assert image, "the server gave no cursor image"
        try:
            return (image.contents.name or b"").decode()
        finally:
            x11.XFree(image)
    finally:
        x11.XCloseDisplay(connection)


def journey():
    from PIL import Image
    with Session(1920, 1080) as s:
        side = (800, 600) if full_size() else (200, 150)
        picture = os.path.join(s.work, "bar.png")
        Image.new("RGB", side, (40, 90, 140)).save(picture)
        s.launch(picture)
        win = s.wait_window(r"^bar\.png")
        s.activate(win)
        x, y, w, h = s.settled_geometry(win)
        # The bar's bottom row, past the controls' margins, a third of the way in.
        bx, by = x + w // 3, y + h - 1
        s.run(["xdotool", "mousemove", "--sync", str(bx), str(by)])
        assert cursor_name(s.display) != MOVE_CURSOR, "the move cursor shows before the press"
        s.run(["xdotool", "mousedown", "1"])
        wait_until(lambda: cursor_name(s.display) == MOVE_CURSOR, 30,
                   "the window manager taking the move after the press (its move cursor)")
        for step in range(1, 11):
            s.run(["xdotool", "mousemove", "--sync", str(bx + 15 * step), str(by - 10 * step)])
        s.run(["xdotool", "mouseup", "1"])
        wait_until(lambda: s.geometry(win) == (x + 150, y - 100, w, h), 30,
                   "the window moved by the drag: %s from %s" % (s.geometry(win), (x, y, w, h)))


if __name__ == "__main__":
    main(journey)
