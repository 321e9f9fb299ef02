"""The floating palettes step aside for a sheet and around full screen: with the Toolbox
shown, the image window's Rename... sheet hides it while the sheet is up and Escape (the
sheet gone) brings it back; the window put into full screen by the window manager keeps
the Toolbox shown once the change is over."""

import ctypes
import ctypes.util
import os

from journey import Session, main, wait_until


def ask_full_screen(display, window):
    """Asks the window manager to put the window into full screen, as its own key or menu
    would: a _NET_WM_STATE client message to the root window (through libX11)."""
    x11 = ctypes.CDLL(ctypes.util.find_library("X11"))
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XDefaultRootWindow.restype = ctypes.c_ulong
    x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
    x11.XFlush.argtypes = [ctypes.c_void_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]

    class ClientMessage(ctypes.Structure):
        _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                    ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                    ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]

    class Event(ctypes.Union):
        _fields_ = [("message", ClientMessage), ("pad", ctypes.c_long * 24)]

    dpy = x11.XOpenDisplay(display.encode())
    assert dpy, "no connection to the display %s" % display
    event = Event()
    event.message.type = 33  # ClientMessage
    event.message.send_event = 1
    event.message.window = window
    event.message.message_type = x11.XInternAtom(dpy, b"_NET_WM_STATE", 0)
    event.message.format = 32
    event.message.data[0] = 1  # add
    event.message.data[1] = x11.XInternAtom(dpy, b"_NET_WM_STATE_FULLSCREEN", 0)
    event.message.data[3] = 1  # a normal program asks
    mask = (1 << 19) | (1 << 20)  # SubstructureNotify | SubstructureRedirect
    x11.XSendEvent(dpy, x11.XDefaultRootWindow(dpy), 0, mask, ctypes.byref(event))
    x11.XFlush(dpy)
    x11.XCloseDisplay(dpy)


def journey():
    from PIL import Image
    with Session(accessibility=True) as s:
        path = os.path.join(s.work, "sheet.png")
        Image.new("RGB", (400, 300), (70, 130, 180)).save(path)
        s.launch(path)
        win = s.wait_front_window(r"^sheet\.png")
        s.menu(win, "Window", "Toolbox")
        s.wait_window("^Toolbox$")

        # The context menu's Rename... opens the sheet.
        x, y, w, h = s.geometry(win)
        shown = len(s.app_windows())
        s.hold_at(x + w // 2, y + h // 2, lambda: len(s.app_windows()) > shown, "the context menu", 30, button=3)
        s.run(["xdotool", "key", "r"])
        sheet = s.wait_window("^Rename$")
        wait_until(lambda: not s.windows("^Toolbox$"), 30, "the Toolbox hidden while the sheet is up")
        s.key(sheet, "Escape")
        s.wait_no_window("^Rename$")
        s.wait_window("^Toolbox$", timeout=30)

        ask_full_screen(s.display, win)
        wait_until(lambda: s.geometry(win)[2:] == (1920, 1080), 30, "the window in full screen: %s" % (s.geometry(win),))
        s.activate(win)
        s.wait_window("^Toolbox$", timeout=30)


if __name__ == "__main__":
    main(journey)
