"""A minimal drag source of the X drag-and-drop protocol (XDND, version 5), as a file
manager is one: run as its own program on the journey's display, it offers one file as
"text/uri-list" and drops it on a window at a screen point, then reports what the target
answered. Usage: xdnd_source.py WINDOW X Y PATH [TYPE]; with a TYPE the text PATH itself is
offered as that type instead. Exit status 0 when the target accepted and finished the
drop, 1 when it refused it, 2 when it did not answer."""

import ctypes
import ctypes.util
import os
import select
import sys
import time
import urllib.parse

CLIENT_MESSAGE, SELECTION_REQUEST, SELECTION_NOTIFY = 33, 30, 31
PROP_MODE_REPLACE = 0


class ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("l", ctypes.c_long * 5)]


class SelectionRequest(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("owner", ctypes.c_ulong), ("requestor", ctypes.c_ulong),
                ("selection", ctypes.c_ulong), ("target", ctypes.c_ulong), ("property", ctypes.c_ulong),
                ("time", ctypes.c_ulong)]


class Selection(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("requestor", ctypes.c_ulong), ("selection", ctypes.c_ulong),
                ("target", ctypes.c_ulong), ("property", ctypes.c_ulong), ("time", ctypes.c_ulong)]


class Event(ctypes.Union):
    _fields_ = [("type", ctypes.c_int), ("client", ClientMessage), ("request", SelectionRequest),
                ("selection", Selection), ("pad", ctypes.c_long * 24)]


def load_x11():
    """libX11 with the argument types of the calls the journeys' X helpers make."""
    x11 = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XDefaultRootWindow.restype = ctypes.c_ulong
    x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XCreateSimpleWindow.restype = ctypes.c_ulong
    x11.XCreateSimpleWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                        ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_ulong]
    x11.XSetSelectionOwner.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_ulong]
    x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
    x11.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
    x11.XPending.argtypes = [ctypes.c_void_p]
    x11.XFlush.argtypes = [ctypes.c_void_p]
    x11.XConnectionNumber.argtypes = [ctypes.c_void_p]
    x11.XChangeProperty.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_int,
                                    ctypes.c_int, ctypes.c_void_p, ctypes.c_int]
    x11.XGetSelectionOwner.restype = ctypes.c_ulong
    x11.XGetSelectionOwner.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    return x11


def notify_requestor(x11, display, request, prop):
    """Tells the requestor of a selection that its data stand in the property (0: refused)."""
    reply = Event()
    reply.selection.type = SELECTION_NOTIFY
    reply.selection.requestor = request.requestor
    reply.selection.selection = request.selection
    reply.selection.target = request.target
    reply.selection.time = request.time
    reply.selection.property = prop
    x11.XSendEvent(display, request.requestor, 0, 0, ctypes.byref(reply))
    x11.XFlush(display)


def main():
    target, x, y, path = int(sys.argv[1], 0), int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
    x11 = load_x11()

    display = x11.XOpenDisplay(None)
    if not display:
        print("cannot open the display", file=sys.stderr)
        return 2
    atom = lambda name: x11.XInternAtom(display, name.encode(), 0)
    root = x11.XDefaultRootWindow(display)
    source = x11.XCreateSimpleWindow(display, root, 0, 0, 1, 1, 0, 0, 0)
    selection, uri_list, copy = atom("XdndSelection"), atom("text/uri-list"), atom("XdndActionCopy")
    payload = ("file://" + urllib.parse.quote(os.path.abspath(path)) + "\r\n").encode()
    if len(sys.argv) > 5:
        uri_list, payload = atom(sys.argv[5]), path.encode()
    x11.XSetSelectionOwner(display, selection, source, 0)

    def send(kind, *values):
        e = Event()
        e.client.type = CLIENT_MESSAGE
        e.client.window = target
        e.client.message_type = atom(kind)
        e.client.format = 32
        for i, v in enumerate(values):
            e.client.l[i] = v
        x11.XSendEvent(display, target, 0, 0, ctypes.byref(e))
        x11.XFlush(display)

    send("XdndEnter", source, 5 << 24, uri_list, 0, 0)
    send("XdndPosition", source, 0, (x << 16) | y, 0, copy)
    status, finished = None, None
    deadline = time.monotonic() + 60
    dropped = False
    while time.monotonic() < deadline and finished is None:
        if not x11.XPending(display):
            select.select([x11.XConnectionNumber(display)], [], [], 0.1)
            continue
        e = Event()
        x11.XNextEvent(display, ctypes.byref(e))
        if e.type == CLIENT_MESSAGE and e.client.message_type == atom("XdndStatus"):
            status = bool(e.client.l[1] & 1)
            if not dropped:
                dropped = True
                if status:
                    send("XdndDrop", source, 0, 0)
                else:
                    send("XdndLeave", source, 0)
                    print("the target refused the drag", file=sys.stderr)
                    return 1
        elif e.type == CLIENT_MESSAGE and e.client.message_type == atom("XdndFinished"):
            finished = bool(e.client.l[1] & 1)
        elif e.type == SELECTION_REQUEST:
            r = e.request
            answered = r.target == uri_list and r.property
            if answered:
                x11.XChangeProperty(display, r.requestor, r.property, uri_list, 8, PROP_MODE_REPLACE, payload,
                                    len(payload))
            notify_requestor(x11, display, r, r.property if answered else 0)
    if finished is None:
        print("the target did not finish the drop (status %s)" % status, file=sys.stderr)
        return 2
    if not finished:
        print("the target refused the drop", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
