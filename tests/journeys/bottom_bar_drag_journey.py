"""Dragging the image window's bottom bar moves the window: the mouse pressed on the bar
between its controls and dragged by (150, 100) moves the window's inside by as much (read
back with xwininfo), its size unchanged. The bar hands the move to the window manager,
which starts from wherever the pointer is when the program reads it: the drag goes on only
once the manager has taken the move (it holds the keyboard then), so that a busy program
reading the pointer late cannot shorten the drag."""

import ctypes
import os

from journey import Session, full_size, main, wait_until


def keyboard_taken(display):
    """Whether some client holds the keyboard: a grab of it from here is refused. A grab
    that succeeds is let go at once."""
    x11 = ctypes.CDLL("libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XDefaultRootWindow.restype = ctypes.c_ulong
    x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x11.XGrabKeyboard.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_int,
                                  ctypes.c_ulong]
    x11.XUngrabKeyboard.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    connection = x11.XOpenDisplay(display.encode())
    assert connection, "no connection to the display %s" % display
    try:
        grab_success, grab_mode_async = 0, 1
        status = x11.XGrabKeyboard(connection, x11.XDefaultRootWindow(connection), 0, grab_mode_async,
                                   grab_mode_async, 0)
        if status == grab_success:
            x11.XUngrabKeyboard(connection, 0)
        return status != grab_success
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
        x, y, w, h = wait_until(lambda: s.geometry(win) if s.geometry(win)[2] > 0 else None, 30, "the window mapped")
        # The bar's bottom row, past the controls' margins, a third of the way in.
        bx, by = x + w // 3, y + h - 1
        assert not keyboard_taken(s.display), "the keyboard is held before the drag"
        s.run(["xdotool", "mousemove", "--sync", str(bx), str(by), "mousedown", "1"])
        wait_until(lambda: keyboard_taken(s.display), 30, "the window manager taking the move after the press")
        for step in range(1, 11):
            s.run(["xdotool", "mousemove", "--sync", str(bx + 15 * step), str(by - 10 * step)])
        s.run(["xdotool", "mouseup", "1"])
        wait_until(lambda: s.geometry(win) == (x + 150, y - 100, w, h), 30,
                   "the window moved by the drag: %s from %s" % (s.geometry(win), (x, y, w, h)))


if __name__ == "__main__":
    main(journey)
