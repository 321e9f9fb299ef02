"""A clipboard owner as another program is one: run as its own program on the journey's
display, it takes the CLIPBOARD selection and offers each given file under its type
(several targets at once, which xclip cannot), answering TARGETS and every request for
one of them, until another program takes the selection or it is killed. Usage:
clipboard_source.py TYPE=PATH [TYPE=PATH ...]. It prints "ready" once it owns the
selection. Data up to the server's largest request are sent whole (no INCR)."""

import ctypes
import select
import sys

from xdnd_source import SELECTION_REQUEST, PROP_MODE_REPLACE, Event, load_x11, notify_requestor

SELECTION_CLEAR = 29
XA_ATOM = 4


def main():
    offered = []
    for argument in sys.argv[1:]:
        kind, path = argument.split("=", 1)
        with open(path, "rb") as f:
            offered.append((kind, f.read()))
    x11 = load_x11()

    display = x11.XOpenDisplay(None)
    if not display:
        print("cannot open the display", file=sys.stderr)
        return 2
    atom = lambda name: x11.XInternAtom(display, name.encode(), 0)
    owner = x11.XCreateSimpleWindow(display, x11.XDefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0)
    clipboard, targets = atom("CLIPBOARD"), atom("TARGETS")
    by_atom = {atom(kind): data for kind, data in offered}
    x11.XSetSelectionOwner(display, clipboard, owner, 0)
    x11.XFlush(display)
    if x11.XGetSelectionOwner(display, clipboard) != owner:
        print("the clipboard could not be taken", file=sys.stderr)
        return 2
    print("ready", flush=True)
    while True:
        if not x11.XPending(display):
            select.select([x11.XConnectionNumber(display)], [], [], 1.0)
            continue
        e = Event()
        x11.XNextEvent(display, ctypes.byref(e))
        if e.type == SELECTION_CLEAR:
            return 0
        if e.type != SELECTION_REQUEST:
            continue
        r = e.request
        prop = r.property or r.target
        if r.target == targets:
            atoms = (ctypes.c_ulong * (len(by_atom) + 1))(targets, *by_atom.keys())
            x11.XChangeProperty(display, r.requestor, prop, XA_ATOM, 32, PROP_MODE_REPLACE, atoms, len(atoms))
        elif r.target in by_atom:
            data = by_atom[r.target]
            x11.XChangeProperty(display, r.requestor, prop, r.target, 8, PROP_MODE_REPLACE, data, len(data))
        else:
            prop = 0
        notify_requestor(x11, display, r, prop)


if __name__ == "__main__":
    sys.exit(main())
