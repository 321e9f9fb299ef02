"""The menu walk: every item of a window's menu bar chosen in turn on a fresh document.

The walk opens the menus by real clicks (a menu validates its items as it opens), and for
each item reached:
  - a disabled item is counted as such and left alone;
  - an enabled one is clicked, and within a short while something a tool can see must
    change: a window or dialog that comes (closed again by Escape, or by its Cancel, Close
    or Don't Save button found on the accessibility bus), the window's title (the edited
    mark, the zoom), the window's picture on the screen, the item's own check mark, the
    clipboard (xclip) or a file of the journey's folder;
  - the program must stay up, and under the sanitizers write no report.
After an item the document is brought back (its new windows closed, its edits undone,
the choice of a menu the fresh state shows checked chosen again, the walk's own reset
such as the selection made again); when the window then differs from how it started, the
program is started afresh. An item may carry a verdict: what a tool reads after it
(ExifTool on the file it edits), which fails the item when its work is not done.
An enabled item that changes nothing, a program that ends and a sanitizer report are
failures, listed by their menu path in the walk's report.

    walk = Walk(s, start, skip={("File", "Quit"): "ends the program"})
    walk.run()              # walks every menu of the bar
    walk.report("image window on a JPEG")
"""

import contextlib
import ctypes
import hashlib
import os
import re
import shutil
import signal
import subprocess
import time

from journey import (TIME_FACTOR, StateCannotCome, _atspi, _has_state, extents, is_checked, is_enabled, is_showing,
                     menu_items, wait_until)

# How long an item has to show its effect, before TIME_FACTOR; and how much longer one
# not known to change nothing has before it fails (a worker's answer on a busy machine).
EFFECT_WITHIN = 2.5
EFFECT_LATE = 10.0
# The while a tool's verdict waits for an item's work once it answered (a new window's
# picture computed, a file written): on a loaded machine the work comes well after the
# answer, and a verdict that holds returns as soon as it does.
WORK_WITHIN = 30.0
# The buttons that dismiss a window an item opened, tried in this order after Escape.
DISMISS = "Cancel|Close|Don't Save|Done|OK|No|Stop"
# The browser's progress window of a long file operation: on a loaded machine an item
# that writes files may take long enough to show it.
PROGRESS = re.compile(r"^File Operations$")
SANITIZER = re.compile(r"ERROR: (Address|Leak|Thread|Memory)Sanitizer|runtime error:|SUMMARY: UndefinedBehaviorSanitizer")


class Wrong(str):
    """A verdict's answer that can no longer turn right: the result is already another
    item's (a neighbour's effect, named), so the wait for the item's work ends at once."""


class WalkFailed(AssertionError):
    """An item whose answer is wrong: the walk ends at once, naming it."""


def is_pressed(control):
    """Whether the push button shows held down (the toolkit has taken a press and not yet
    its release)."""
    return _has_state(control, _atspi().StateType.PRESSED)


def _clipboard(s):
    """What the clipboard holds (its targets and their bytes, hashed); empty when nobody
    owns it, None when its owner did not answer (its main thread busy): no reading, so
    that an answer that comes later is not taken for a change."""
    def read(*target):
        r = subprocess.run(["xclip", "-selection", "clipboard", "-o", *target], env=s.env(),
                           capture_output=True, timeout=5)
        return r.stdout if r.returncode == 0 else b""
    try:
        targets = read("-t", "TARGETS")
        digest = hashlib.sha256(targets)
        for t in targets.decode(errors="replace").split():
            if t in ("UTF8_STRING", "image/png", "text/uri-list", "text/html"):
                digest.update(read("-t", t))
    except subprocess.TimeoutExpired:
        return None
    return digest.hexdigest()


def _files(folders):
    """Every file and folder under the folders with its size and time of change."""
    found = {}
    for root, dirs, names in (entry for folder in folders for entry in os.walk(folder)):
        for n in names + dirs:
            p = os.path.join(root, n)
            try:
                st = os.stat(p)
            except OSError:
                continue
            # The time of the inode's change too: an attribute, a lock or an
            # extended attribute set changes nothing else.
            found[p] = (st.st_size, st.st_mtime_ns, st.st_ctime_ns)
    return found


# Xlib's answer to an error (a window that went away): ignored, where Xlib's own handler
# ends the process.
_X_ERROR_HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)
_ignore_x_errors = _X_ERROR_HANDLER(lambda display, error: 0)


class _Screen:
    """The session's X display, open for reading the screen's pixels."""

    def __init__(self, display):
        import ctypes
        import ctypes.util
        x11 = ctypes.CDLL(ctypes.util.find_library("X11"))
        x11.XOpenDisplay.restype = ctypes.c_void_p
        x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x11.XDefaultRootWindow.restype = ctypes.c_ulong
        x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x11.XGetImage.restype = ctypes.c_void_p
        x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                  ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        x11.XDestroyImage = None  # a macro in Xlib.h: the image's own destroy function is called
        self.x11, self.ctypes = x11, ctypes
        self.display = x11.XOpenDisplay(display.encode())
        if not self.display:
            raise RuntimeError("cannot open the display " + display)
        self.root = x11.XDefaultRootWindow(self.display)
        x11.XSetErrorHandler.argtypes = [_X_ERROR_HANDLER]
        x11.XSetErrorHandler(_ignore_x_errors)
        x11.XInternAtom.restype = ctypes.c_ulong
        x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        x11.XPending.argtypes = [ctypes.c_void_p]
        x11.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
        x11.XFlush.argtypes = [ctypes.c_void_p]
        # The clipboard's changes as the X server announces them (XFixes): each new owner
        # (a copy) is counted without asking the owner for its contents, whose answer
        # waits on the owner's main thread.
        xfixes = ctypes.CDLL(ctypes.util.find_library("Xfixes"))
        xfixes.XFixesQueryExtension.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_int),
                                                ctypes.POINTER(ctypes.c_int)]
        xfixes.XFixesSelectSelectionInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong,
                                                      ctypes.c_ulong]
        event_base, error_base = ctypes.c_int(), ctypes.c_int()
        if not xfixes.XFixesQueryExtension(self.display, ctypes.byref(event_base), ctypes.byref(error_base)):
            raise RuntimeError("the display %s has no XFixes" % display)
        self._selection_notify = event_base.value  # XFixesSelectionNotify is the first event
        # A new owner, and the owner's window or connection gone.
        xfixes.XFixesSelectSelectionInput(self.display, self.root,
                                          x11.XInternAtom(self.display, b"CLIPBOARD", 0), 1 | 2 | 4)
        x11.XFlush(self.display)
        self.clipboard_changes = 0
        x11.XDisplayWidth.argtypes = x11.XDisplayHeight.argtypes = [ctypes.c_void_p, ctypes.c_int]
        self.width, self.height = x11.XDisplayWidth(self.display, 0), x11.XDisplayHeight(self.display, 0)

    def clipboard_changed(self):
        """How many changes of the clipboard's owner the X server has announced so far."""
        ctypes = self.ctypes
        event = (ctypes.c_long * 24)()  # an XEvent's size
        while self.x11.XPending(self.display):
            self.x11.XNextEvent(self.display, event)
            if ctypes.cast(event, ctypes.POINTER(ctypes.c_int))[0] == self._selection_notify:
                self.clipboard_changes += 1
        return self.clipboard_changes

    def close(self, window):
        """Asks the window manager to close the window, as its close box does
        (_NET_CLOSE_WINDOW): the program gets the window's close request."""
        ctypes, x11 = self.ctypes, self.x11

        class XClientMessageEvent(ctypes.Structure):
            _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                        ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                        ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]

        class XEvent(ctypes.Union):
            _fields_ = [("xclient", XClientMessageEvent), ("pad", ctypes.c_long * 24)]
        x11.XInternAtom.restype = ctypes.c_ulong
        x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                                   ctypes.POINTER(XEvent)]
        x11.XFlush.argtypes = [ctypes.c_void_p]
        event = XEvent()
        event.xclient.type = 33  # ClientMessage
        event.xclient.window = window
        event.xclient.message_type = x11.XInternAtom(self.display, b"_NET_CLOSE_WINDOW", 0)
        event.xclient.format = 32
        event.xclient.data[0] = 0  # CurrentTime
        event.xclient.data[1] = 2  # from a pager or a tool
        # SubstructureRedirectMask | SubstructureNotifyMask
        x11.XSendEvent(self.display, self.root, 0, (1 << 20) | (1 << 19), ctypes.byref(event))
        x11.XFlush(self.display)

    def _read(self, x, y, w, h, take):
        """take(data, bytes_per_line, bits_per_pixel) over the screen's pixels in the box."""
        ctypes = self.ctypes
        if w <= 0 or h <= 0:
            return None
        image = self.x11.XGetImage(self.display, self.root, x, y, w, h, 0xFFFFFFFF, 2)  # ZPixmap
        if not image:
            return None

        # The start of XImage: width, height, xoffset, format, data, byte_order, bitmap_unit,
        # bitmap_bit_order, bitmap_pad, depth, bytes_per_line, ...; then its functions.
        class XImage(ctypes.Structure):
            _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                        ("format", ctypes.c_int), ("data", ctypes.c_void_p), ("byte_order", ctypes.c_int),
                        ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int),
                        ("bitmap_pad", ctypes.c_int), ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int),
                        ("bits_per_pixel", ctypes.c_int), ("red_mask", ctypes.c_ulong),
                        ("green_mask", ctypes.c_ulong), ("blue_mask", ctypes.c_ulong),
                        ("obdata", ctypes.c_void_p), ("create_image", ctypes.c_void_p),
                        ("destroy_image", ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p))]
        im = ctypes.cast(image, ctypes.POINTER(XImage)).contents
        try:
            return take(ctypes.string_at(im.data, im.bytes_per_line * im.height), im.bytes_per_line,
                        im.bits_per_pixel)
        finally:
            im.destroy_image(image)

    def digest(self, x, y, w, h):
        return self._read(x, y, w, h, lambda data, _, __: hashlib.sha256(data).hexdigest())

    def image(self, x, y, w, h):
        """The box as a Pillow picture (Xvfb's 24-bit screen: 32 bits a pixel, blue first)."""
        from PIL import Image

        def take(data, bytes_per_line, bits):
            if bits != 32:
                raise RuntimeError("a screen of %d bits a pixel" % bits)
            return Image.frombuffer("RGB", (w, h), data, "raw", "BGRX", bytes_per_line, 1)
        return self._read(x, y, w, h, take)


# The one ear of the process on the bus's focus events, and what it heard. It is never
# taken off nor freed: libatspi crashed the journey as it took a listener off (or freed
# one) once the programs it had heard from were gone, and it ends with the process.
_FOCUS = {}


def _listen_to_focus():
    if not _FOCUS:
        from journey import _atspi
        heard = []

        def focused(event):
            if event.detail1:
                heard.append(event.source)
        listener = _atspi().EventListener.new(focused)
        listener.register("object:state-changed:focused")
        ctypes.pythonapi.Py_IncRef(ctypes.py_object(listener))
        _FOCUS["listener"], _FOCUS["heard"] = listener, heard
    return _FOCUS["heard"]


class Walk:
    """Walks the menu bar of the window `start` opens: start(s) launches the program on a
    fresh document and returns (process, window id). skip maps menu paths (tuples of item
    names, a prefix skips a whole submenu) to the reason they are not chosen. `watch`: the
    folders whose files count as an effect (the journey's work folder and the program's
    data folder unless given).
    `known`: menu paths whose failure is known, with the reason; they are reported, and a
    known failure that no longer fails is a failure too (the list stays true). `area(walk)`:
    the box of the screen whose picture counts (the window unless given; a browser leaves
    out its folder tree, which follows the folders other programs make). `controls`: for
    a window without menus (the slide show), rows of buttons walked as menus are, by the
    name the report gives them, each with the routine open(walk) that shows the row and
    returns the control whose children are the buttons (None when it cannot be shown); a
    row is left shown, never closed by Escape. `either`: menu paths chosen whose effect on
    the fresh state may show or not (a redraw of what is shown already), with the reason;
    they fail neither way."""

    def __init__(self, s, start, skip=None, watch=None, known=None, ready=None, area=None, controls=None,
                 either=None, reset=None, verdicts=None, fixture=None, expect=None, popups=None, before=None):
        self.s, self.start, self.skip = s, start, dict(skip or {})
        # Per menu path, the effect the item must have: one of the effects the walk sees
        # ("a window", "the title", "its check mark", "the picture", "a file", "the
        # clipboard"), or ("a window", pattern) for a window whose title matches the
        # pattern. An item of the table that shows another effect fails, naming both.
        self.expect = dict(expect or {})
        # The windows an item's look saw come (their ids), and when each was first seen:
        # a window that was up before an item was pressed is the item's before it.
        self._came, self._seen_at = [], {}
        # Each window's kind (a pop-up or not), by id, read once.
        self._kinds = {}
        self._last_label = None
        # The folder of the files the start makes: an item that added, moved or removed
        # one of them (a sort into subfolders, a duplicate) leaves the next items another
        # folder than the fresh one, however the window looks by then (the browser lists
        # the change half a second later, or later on a busy machine), so a fresh start
        # follows it.
        self.fixture = fixture
        # Per menu path, check(walk): what an independent tool reads after the item (an
        # empty answer when it did its work, else what is wrong), beyond its effect.
        self.verdicts = dict(verdicts or {})
        # reset(walk): brings the window back to its fresh state where an item left it
        # otherwise and nothing was left open (the selection made again), sparing a fresh
        # start when the window then shows as it did.
        self.reset = reset
        # Items chosen whose answer on the fresh state may or may not show (a redraw of
        # what is there already), with the reason: reported, never a failure.
        self.either = dict(either or {})
        # The rows of buttons, opened as menus are; and those that stay shown (all of them).
        self.menus = dict(controls or {})
        self._stays = set(self.menus)
        # The context menus, by the name the report gives them, each with the routine
        # open(walk) that opens it (a secondary click where it belongs); walked as the
        # bar's menus are and closed by Escape.
        for name, opener in (popups or {}).items():
            self.menus[name] = (lambda o: lambda walk: walk._popup(o))(opener)
        self._focused = None
        # before(walk): run before each item is pressed (the clipboard filled again, so
        # that a Copy after a Cut of the same pixels still changes it).
        self.before = before
        self.area = area or (lambda walk: walk.s.geometry(walk.win))
        self.known = dict(known or {})
        # The journey's folder, and the program's own data folder (patterns, presets).
        self.watch = list(watch or (s.work, os.path.join(s.home, ".local", "share")))
        self.ready = ready or (lambda: True)
        self.chosen, self.disabled, self.skipped, self.failures = [], [], [], []
        self.known_seen, self.restarts = [], 0
        # Per menu path and group of its items, the item the fresh state shows checked in it;
        # per item, its group.
        self._chosen_in, self._group_of = {}, {}
        self.app = self.win = None
        self._screen = _Screen(s.display)
        self._log_at = 0
        # Where the walk's time goes: the seconds spent in fresh starts and in restores.
        self._since = time.monotonic()
        self.spent = {"fresh": 0.0, "restore": 0.0}
        self._fresh()

    # --- the program ---------------------------------------------------------------------
    def _fresh(self):
        began = time.monotonic()
        try:
            self._start_fresh()
        finally:
            self.spent["fresh"] += time.monotonic() - began

    def _start_fresh(self):
        parts = [time.monotonic()]
        if self.app is not None:
            self._end_program()
        parts.append(time.monotonic())
        # The X server gives a new program the ids of one that ended, so what was read of
        # the ended one's windows would be taken for the new one's (a menu counted as a
        # window that came, because an ended program's dialog had its id).
        self._kinds, self._seen_at = {}, {}
        self.app, self.win = self.start(self.s)
        parts.append(time.monotonic())
        self._bar = None
        wait_until(self.ready, 60, "the window to be ready", interval=0.2)
        # Where the window lies, read once: a window that moves or changes size changes
        # what the screen shows there, which counts as an effect.
        self._place = self.area(self)
        self._clip_seen = None
        self._settle_clipboard()
        self._settle()
        parts.append(time.monotonic())
        print("  (fresh start: the end %.1f s, the start %.1f s, ready and still %.1f s)" % tuple(
            b - a for a, b in zip(parts, parts[1:])), flush=True)
        self.base_title = self._title()
        self.base_picture = self._picture()
        self.base_windows = self._windows()
        self.base_files = _files(self.watch)

    def _end_program(self):
        # Ended by a signal it answers by closing its session (a killed one would greet
        # the next start with a note that the last session did not end cleanly).
        if self.app.poll() is None:
            self.app.terminate()
            try:
                self.app.wait(timeout=20 * TIME_FACTOR)
            except subprocess.TimeoutExpired:
                self.app.kill()
                self.app.wait()
        # Told to end, the program kept the walk's unsaved changes to offer them back at
        # its next start; that start is the walk's fresh one, not a user's coming back.
        shutil.rmtree(os.path.join(self.s.env()["XDG_STATE_HOME"], "Ordalith", "Unsaved Pictures"),
                      ignore_errors=True)

    def _settle(self, timeout=30, interval=0.3, what="the window to hold still"):
        """Waits until the window's picture holds still for a moment (a view drawn late)."""
        last = []

        def still():
            shot = self._picture()
            same = bool(last) and last[-1] == shot
            last.append(shot)
            return same
        wait_until(still, timeout, what, interval=interval)

    def _menus_closed(self, item, menus):
        """After a press on a menu's item: waits until the program took it (the item no
        longer shown, the menus' windows gone) and drew the window again where they lay.
        On a loaded machine the look began while the menus were still on the screen, or
        before the window under them was drawn again, and took them for a window the item
        opened (Go > Back, Filter by Rating) or the window's picture for the item's effect
        (an already chosen sort). menus: the windows shown for the open menus."""
        try:
            wait_until(lambda: not is_showing(item) and not (menus & self._windows()), 10,
                       "the menu closed as its item was chosen", interval=0.05)
        except TimeoutError:
            # Left to the look, which names what stayed on the screen.
            return
        with contextlib.suppress(TimeoutError):
            # Bounded: an item whose answer keeps drawing (a progress) is looked at anyway.
            self._settle(2, 0.15, "the window drawn again under the menus")

    def _title(self):
        return self.s.title(self.win)

    def _settle_clipboard(self):
        """Takes what the clipboard holds as the state the next item starts from, once
        every change announced so far has been read: a copy an item made after its look
        (a late answer on a busy machine) is the item's, never the next one's."""
        def read():
            changes = self._screen.clipboard_changed()
            if changes == self._clip_seen:
                return True
            digest = _clipboard(self.s)
            if digest is None:
                return False
            self._clip_seen, self._clipboard = changes, digest
            return False
        wait_until(read, 30, "the clipboard's owner to answer", interval=0.05)

    def _windows(self):
        """The program's visible windows that are no pop-ups, by id; each new one's first
        sight is noted."""
        shown = {w for w in set(self.s.app_windows()) if not self._passing(w)}
        now = time.monotonic()
        for w in shown:
            self._seen_at.setdefault(w, now)
        return shown

    def _passing(self, w):
        if w not in self._kinds:
            kind = self.s.window_type(w)
            if not kind:
                # No kind to read: a window destroyed between the list and the question (a
                # pop-up the chosen item closed) passes; one still there is asked again at
                # the next look, not taken for a document on one empty answer.
                try:
                    self.s.x.geometry(w)
                except RuntimeError:
                    return True
                return False
            self._kinds[w] = bool(self.s.PASSING.search(kind))
        return self._kinds[w]

    def _picture(self):
        """A digest of what the screen shows where the window lies (read from the X
        server's root window, as ImageMagick's import does, without a process per look)."""
        x, y, w, h = self._place
        # Clipped to the screen: X answers a read beyond it with an error.
        x0, y0 = max(0, x), max(0, y)
        x1, y1 = min(self.s.width, x + w), min(self.s.height, y + h)
        return self._screen.digest(x0, y0, x1 - x0, y1 - y0)

    def _sanitizer_report(self):
        try:
            with open(self.app.log_path, errors="replace") as f:
                f.seek(self._log_at)
                new = f.read()
                self._log_at = f.tell()
        except OSError:
            return None
        m = SANITIZER.search(new)
        return new[m.start():m.start() + 600] if m else None

    # --- menus ---------------------------------------------------------------------------
    def _bar_items(self):
        if self._bar is None:
            self._bar = wait_until(self._find_bar, 30, "the window's menu bar", interval=0.2)
        return [self._bar.get_child_at_index(i) for i in range(self._bar.get_child_count())]

    def _find_bar(self):
        """The menu bar of the walked window, found once per start: a search of the whole
        tree would enter every menu (hundreds of items) each time."""
        title = self._title()

        def within(node, depth):
            if node is None or depth > 6:
                return None
            try:
                count = node.get_child_count()
            except Exception:  # noqa: BLE001 - a control that went away
                return None
            for i in range(count):
                try:
                    c = node.get_child_at_index(i)
                    role = c.get_role_name() if c is not None else ""
                except Exception:  # noqa: BLE001
                    continue
                if role == "menu bar":
                    return c
                if role in ("menu", "popup menu", "list", "table", "tree table"):
                    continue
                found = within(c, depth + 1)
                if found is not None:
                    return found
            return None
        for app in self.s.applications():
            for i in range(app.get_child_count()):
                top = app.get_child_at_index(i)
                if top is not None and (top.get_name() or "") == title:
                    found = within(top, 1)
                    if found is not None:
                        return found
        return None

    @staticmethod
    def _named(items, name, occurrence):
        same = [c for c in items if c is not None and c.get_name() == name]
        return same[occurrence] if len(same) > occurrence else None

    def _open(self, path):
        """Opens the menus down to the path's last item (shown, not pressed) and returns
        it; None when an item on the way is gone or disabled."""
        self.s.activate(self.win)
        parent = None
        for depth, (name, occurrence) in enumerate(path):
            if depth == 0 and name in self.menus:
                parent = self.menus[name](self)
                if parent is None or len(path) == 1:
                    return parent
                continue

            def find():
                items = self._bar_items() if parent is None else menu_items(parent)
                c = self._named(items, name, occurrence)
                return c if c is not None and is_showing(c) else None
            try:
                found = wait_until(find, 10, "the menu item %r" % name, interval=0.05)
            except TimeoutError:
                return None
            if depth + 1 == len(path):
                return found
            if depth > 0 and not is_enabled(found):
                return None
            try:
                self.s.open_menu(found, "the menu %r shown while its title is held down" % name, 10)
            except TimeoutError as e:
                print("  (%s)" % e, flush=True)
                return None
            parent = found
        return None

    def _popup(self, opener):
        """The context menu opener(walk) opens, as the bus sees it; None when none came.
        Qt lists a shown pop-up menu neither among the program's windows nor below the
        widget it belongs to, but the item its Down key highlights is sent with a focus
        event, and the menu is that item's parent."""
        s = self.s
        focused = self._focus_events()
        s.activate(self.win)
        before = set(s.app_windows())
        opener(self)
        try:
            wait_until(lambda: set(s.app_windows()) - before, 5, "the context menu", interval=0.05)
        except TimeoutError:
            return None
        self._pump()
        focused.clear()
        s.run(["xdotool", "key", "Down"])

        def menu():
            self._pump()
            while focused:
                try:
                    parent = focused.pop(0).get_parent()
                    if parent is not None and parent.get_role_name() == "popup menu":
                        return parent
                except Exception:  # noqa: BLE001 - an item gone meanwhile
                    continue
            return None
        try:
            return wait_until(menu, 5, "the context menu's items on the bus", interval=0.05)
        except TimeoutError:
            return None

    def _focus_events(self):
        """The controls the bus has said took the focus since the list was last emptied."""
        if self._focused is None:
            self._focused = _listen_to_focus()
        return self._focused

    @staticmethod
    def _pump():
        """Delivers the bus's events that have come (the walk runs no main loop)."""
        from gi.repository import GLib
        context = GLib.MainContext.default()
        while context.pending():
            context.iteration(False)

    def _keys_back(self, path):
        """The Escape more that a path of the menu bar needs once its menus are closed: the
        Escape that closes the bar's menu leaves the bar holding the keys (its title
        highlighted) and the window's view drawn without the focus, a change of the
        picture the next look would credit to the item chosen (a Copy that copied
        nothing passed so); the one more gives the keys back to the view."""
        return 0 if path[0][0] in self.menus else 1

    def _close_menus(self, depth, path=()):
        # A row of buttons stays shown: it takes no Escape (a slide show would end).
        if path and path[0][0] in self._stays:
            depth -= 1
        for _ in range(depth):
            self.s.run(["xdotool", "key", "Escape"])

    def _children(self, item):
        """The named items of the submenu an item opens, once the submenu is shown."""
        # The items shown, the same on three looks in a row: a menu being laid out shows
        # its items over several looks, and a walk that took the first look's (the
        # composer's View menu showing only its last three items) left the others out
        # unseen.
        looks = []

        def listed():
            items = [c for c in menu_items(item) if c is not None]
            shown = [c for c in items if is_showing(c)]
            looks.append([c.get_name() for c in shown])
            if items and not shown:
                return None
            return (shown or True) if len(looks) >= 3 and looks[-1] == looks[-2] == looks[-3] else None
        try:
            items = wait_until(listed, 5, "the submenu's items", interval=0.1)
            items = [] if items is True else items
        except TimeoutError:
            items = []
        # Each item with the number of the group it is in (the runs between separators):
        # a menu of several choices (a sort's key and its order) marks one in each.
        names, out, group = {}, [], 0
        for c in items:
            name = c.get_name() or ""
            if c.get_role_name() == "separator":
                group += 1
                continue
            if not name:
                continue
            n = names.get(name, 0)
            names[name] = n + 1
            out.append(((name, n), is_enabled(c), self._has_submenu(c), is_checked(c), group))
        return out

    def _skip_reason(self, names):
        for n in range(len(names), 0, -1):
            if tuple(names[:n]) in self.skip:
                return self.skip[tuple(names[:n])]
        return None

    # --- the walk ------------------------------------------------------------------------
    def run(self, titles=None):
        """Walks the menus of the bar titled in titles (every one unless given; none, for a
        window without a menu bar, when titles is empty), then those given as menus and
        controls."""
        tops, names = [], {}
        for c in self._bar_items() if titles != () else []:
            name = c.get_name() or ""
            n = names.get(name, 0)
            names[name] = n + 1
            if name and (titles is None or name in titles):
                tops.append(((name, n),))
        tops += [((name, 0),) for name in self.menus]
        queue = list(tops)
        while queue:
            path = queue.pop(0)
            label = " > ".join(n for n, _ in path)
            reason = self._skip_reason([n for n, _ in path])
            if reason:
                self.skipped.append((label, reason))
                continue
            late = self._windows() - self.base_windows
            if late:
                # A window the item before brought late: credited to it and closed before
                # the next item, which would otherwise be credited with it or find its
                # menus blocked.
                self._credit_late(late)
                if not self._restore(label):
                    self.restarts += 1
                    self._fresh()
            if not self._fixture_kept():
                # A rename or move the item before made late, after the walk had seen
                # the window as it started.
                self.restarts += 1
                self._fresh()
            item = self._open(path)
            if item is None:
                self._close_menus(len(path), path)
                self._fail(label, "the item could not be reached")
                continue
            if len(path) == 1 or item.get_child_count() > 0 and self._has_submenu(item):
                # A menu: open it and walk its items.
                if len(path) > 1:
                    if not is_enabled(item):
                        self.disabled.append(label)
                        self._close_menus(len(path) - 1 + self._keys_back(path), path)
                        continue
                if path[0][0] not in self.menus or len(path) > 1:
                    self.s.press(item)
                children = self._children(item)
                self._close_menus(len(path) + self._keys_back(path), path)
                if not children:
                    self._fail(label, "its submenu holds no item")
                # The states the menu showed as it opened on the fresh document: a
                # disabled item is not reached again.
                ahead = []
                for child, enabled, submenu, marked, group in children:
                    self._group_of[path + (child,)] = group
                    if marked:
                        # The choice of the menu's group the fresh state shows (a sort,
                        # a view mode): choosing it again brings the window back after a
                        # sibling of that group (the sort's order after Descending, not
                        # its key).
                        self._chosen_in.setdefault((path, group), child)
                    child_label = label + " > " + child[0]
                    if enabled or self._skip_reason([n for n, _ in path + (child,)]):
                        ahead.append(path + (child,))
                    else:
                        self.disabled.append(child_label)
                queue[0:0] = ahead
                continue
            if not is_enabled(item):
                self.disabled.append(label)
                self._close_menus(len(path) - 1 + self._keys_back(path), path)
                continue
            self._choose(path, label, item)

    @staticmethod
    def _has_submenu(item):
        return any(c is not None and c.get_role_name() in ("popup menu", "menu")
                   for c in (item.get_child_at_index(i) for i in range(item.get_child_count())))

    def _fail(self, label, why):
        # Said at once too, with the walk's time: a long walk's report comes at its end.
        print("  failure  %s: %s (at %.0f s)" % (label, why, time.monotonic() - self._since), flush=True)
        self.failures.append((label, why))
        # A wrong answer, work not done, a crash or a sanitizer's report that is not a
        # known fault ends the walk at once, naming the item: the rest of a long walk
        # would only delay the verdict. An item that showed nothing is not (a window
        # that comes late is credited to it), nor one whose answer may show or not.
        idle = "changed nothing" in why or "could not be reached" in why
        if not idle and self._known(label) is None and tuple(label.split(" > ")) not in self.either:
            raise WalkFailed("the menu walk stopped at %s: %s (at %.0f s)" % (
                label, why, time.monotonic() - self._since))

    def _choose(self, path, label, item, again=False):
        s = self.s
        # The item being judged, for a verdict that compares its work with other items'.
        self.path = tuple(n for n, _ in path)
        verdict = self.verdicts.get(self.path)
        if verdict is not None and _files(self.watch) != self.base_files:
            # An item whose work a tool checks starts from the files as made, not from
            # what the items before it wrote into them.
            self._close_menus(len(path), path)
            self.restarts += 1
            self._fresh()
            item = self._open(path)
            if item is None:
                self._close_menus(len(path), path)
                self._fail(label, "the item could not be reached")
                return
        if self.before is not None:
            self.before(self)
        self._settle_clipboard()
        began = time.monotonic()
        checked, name = is_checked(item), item.get_name()
        files = _files(self.watch)
        self._came = []
        if path[0][0] in self._stays:
            self._press_held(item, name)
        else:
            menus = self._windows() - self.base_windows
            s.press(item)
            self._menus_closed(item, menus)
        # The pointer leaves the window, so that no control shows it hovering.
        s.run(["xdotool", "mousemove", str(s.width - 1), str(s.height - 1)])
        effect = self._look(item, checked, files, EFFECT_WITHIN)
        if effect is None and self.app.poll() is None:
            effect = self._second_look(path, item, name, checked)
        if effect is None and self.app.poll() is None and checked and is_checked(item):
            # The choice the item stands for is the current one (the zoom shown, the view
            # mode): it keeps its mark and has nothing to change.
            effect = "already chosen"
        if effect is None and self.app.poll() is None and self._known(label) is None \
                and tuple(label.split(" > ")) not in self.either:
            # An item expected to answer that showed nothing yet may answer late (a
            # worker's result on a loaded machine): it has a longer while before it
            # fails. Items known to change nothing are not waited for.
            effect = self._look(item, checked, files, EFFECT_LATE)
        if self.app.poll() is not None:
            # Judged here: the waits of the fresh start that follows do not fail on it.
            self.app.end_judged = True
            self._fail(label, "the program ended (status %s)" % self.app.returncode)
            self._log_at = 0
            self.restarts += 1
            self._fresh()
            return
        report = self._sanitizer_report()
        if report:
            self._fail(label, "a sanitizer report: " + report)
        wanted = self.expect.get(tuple(n for n, _ in path))
        # A choice already current (the sort shown) keeps its mark and changes nothing: a
        # picture that changed as it was chosen, its mark kept, is a late redraw as for an
        # item known to change nothing.
        redrawn = wanted == "already chosen" and effect == "the picture" and checked and is_checked(item)
        if redrawn:
            # The view listed anew in the same order (a busy machine shows its cells drawn
            # again) and back as it was: the choice changed nothing.
            try:
                wait_until(lambda: self._picture() == self.base_picture, EFFECT_LATE, "the picture as it was",
                           interval=0.2)
                effect, redrawn = "already chosen", False
            except TimeoutError:
                pass
        if effect is not None and not again and (self._known(label) is not None or redrawn):
            # An item known to change nothing that seems to change something may have met
            # a late redraw of the window (its activation, a view drawn after the last
            # item's restore) or the item before's late answer (its window, its file):
            # the window is let settle, seen afresh, and the item chosen once more; only a
            # change that comes again counts.
            print("  %-64s %-14s seen again" % (label, effect), flush=True)
            if self._restore(label):
                self._settle()
                self.base_picture = self._picture()
                again_item = self._open(path)
                if again_item is not None:
                    self._choose(path, label, again_item, again=True)
                    return
                self._close_menus(len(path), path)
            self.restarts += 1
            self._fresh()
            again_item = self._open(path)
            if again_item is not None:
                self._choose(path, label, again_item, again=True)
            else:
                self._close_menus(len(path), path)
                self._fail(label, "the item could not be reached")
            return
        # The kind of answer first: an item whose answer is already of another kind has
        # done another item's work, and no verdict on the work waits for it.
        wrong = ""
        if effect is not None and wanted is not None:
            wrong = self._unexpected(effect, wanted, item, checked, files)
            if wrong:
                self._fail(label, wrong)
        if effect is not None and verdict is not None and not wrong:
            # The item's work read by a tool, once it has had the while an answer gets; an
            # answer that names the work of another item (a neighbour's effect, a state the
            # work cannot turn right from) fails at once.
            found = [""]

            def judged():
                found[0] = verdict(self)
                return not found[0]
            try:
                wait_until(judged, WORK_WITHIN, "the item's work", interval=0.3,
                           doomed=lambda: found[0] if isinstance(found[0], Wrong) else None)
            except StateCannotCome:
                self._fail(label, "it did other work: " + found[0])
            except TimeoutError:
                self._fail(label, "its work is not done: " + (verdict(self) or found[0]))
        if effect is None:
            self._fail(label, "an enabled item that changed nothing")
        elif effect == "a window":
            # The window's title and kind, for the table of expected effects.
            self.chosen.append((label, "a window %s" % [
                (self.s.title(w), self._kind(w)) for w in self._came]))
        else:
            self.chosen.append((label, effect))
        self._last_label = label
        chosen_in = time.monotonic() - began
        restored = time.monotonic()
        if effect == "a file":
            # A file changed under the window is read again a moment later (the browser
            # lists it anew and may drop the selection): the window is let settle first,
            # so that the comparison sees it as the next item will.
            self._settle()
        same = (self._restore(label) or self._choose_back(path) or self._reset()) and self._fixture_kept()
        if tuple(label.split(" > ")) in self.either:
            # An item whose answer may not show can still have changed the window's state
            # (the slide show's Zoom Out opens its zoom view on the same photo, and Info
            # chosen next on a busy machine then showed nothing): the next item starts
            # afresh.
            same = False
        restored = time.monotonic() - restored
        self.spent["restore"] += restored
        fresh = time.monotonic()
        if not same:
            self.restarts += 1
            self._fresh()
        fresh = time.monotonic() - fresh
        print("  %-64s %-14s %4.1f s, restore %4.1f s%s, at %4.0f s" % (
            label, effect or "NOTHING", chosen_in, restored, ", fresh start %.1f s" % fresh if not same else "",
            time.monotonic() - self._since), flush=True)

    def _press_held(self, item, name):
        """Presses a button of a row (the slide show's toolbar) as a hand does: held down
        until the toolkit shows it down, then let go. xdotool's click sends the press and
        the release in the same millisecond, and the walk moves the pointer away at once:
        on a loaded machine Qt read the press, the release and the pointer's leaving in one
        batch (its input log shows the three handled in the same millisecond) and the
        button took no click, so it answered nothing. A bare Qt window clicked so while its
        main thread is held up loses the click too, and takes it when the press was read
        before the release. The pointer stays until the button shows up again: the look
        starts once the click is taken, and never reads the held-down state as a mark."""
        self.s.press_held(item, lambda: is_pressed(item), "the button %r shown down" % name, 20)
        # (A button the click takes away, or renames in a new control, answers no state.)
        wait_until(lambda: not is_pressed(item), 20, "the button %r shown up again" % name,
                   interval=0.02)

    def _unexpected(self, effect, wanted, item, checked, files):
        """What is wrong with the item's effect against the table's: empty when the effect
        wanted shows. wanted: an effect's name, or ("a window", title pattern, window kind),
        the kind as the window manager's window type names it (NORMAL, DIALOG, UTILITY),
        either None for any. The look names the first effect it sees (a window before the
        title, the title before the picture): an edit whose picture was drawn before its
        title's mark has a moment for the mark. A window where none is wanted fails."""
        if isinstance(wanted, list):
            # Alternatives: a progress window that a quick run may end before it shows.
            wrong = [self._unexpected(effect, one, item, checked, files) for one in wanted]
            return "" if "" in wrong else " or ".join(wrong)
        kind, pattern, role = (wanted, None, None) if isinstance(wanted, str) else (tuple(wanted) + (None,))[:3]
        described = kind if pattern is None else "%s titled /%s/" % (kind, pattern)
        came = self._windows() - self.base_windows
        # A run over files shows its progress window once it lasts (a loaded machine makes
        # a quick one last): no window of the item's own, whether its answer is the file
        # or the picture drawn anew from it.
        if kind in ("a file", "the picture") and came and all(PROGRESS.search(self.s.title(w) or "") for w in came):
            came = set()
        if kind != "a window" and came:
            return "expected %s, found a window %s" % (described, [self.s.title(w) for w in sorted(came)])
        if kind == "a window":
            def fitting(windows):
                return any((pattern is None or re.search(pattern, self.s.title(w) or ""))
                           and (role is None or role == self._kind(w)) for w in windows)

            if effect != kind or not fitting(self._came):
                # The look names the first change it sees: on a loaded machine the menu's
                # redraw of the picture or the item's check mark comes well before the
                # window the item opens, which has the late while to show. The windows it
                # saw may also have gone before they were read (no title, no kind: a
                # window of the program's that closed as the item's own opened).
                try:
                    self._came = sorted(wait_until(
                        lambda: (lambda came: came if fitting(came) else None)(self._windows() - self.base_windows),
                        EFFECT_LATE, described, interval=0.1))
                except TimeoutError:
                    came = sorted(self._windows() - self.base_windows)
                    if effect != kind and not came:
                        return "expected %s, found %s" % (described, effect)
                    return "expected %s%s, found %s" % (described, " (%s)" % role if role else "",
                                                        [(self.s.title(w), self._kind(w)) for w in came])
            return ""
        if effect == kind or (kind == "its name" and effect.startswith("its name")):
            return ""
        shows = {
            "the title": lambda: self._title() != self.base_title,
            "the picture": lambda: self._picture() != self.base_picture,
            "its check mark": lambda: is_checked(item) != checked,
            "a file": lambda: _files(self.watch) != files,
            # The look saw the picture first (a selection's outline drawn anew as its menu
            # closed): the clipboard is read against what it held before the item.
            "the clipboard": lambda: _clipboard(self.s) not in (None, self._clipboard),
        }.get(kind)
        if shows is not None:
            try:
                # The clipboard's owner may take a while to answer (a picture encoded as it
                # is asked for), and a loaded machine draws the picture or the mark late.
                wait_until(shows, EFFECT_LATE, kind, interval=0.1)
                return ""
            except TimeoutError:
                pass
        return "expected %s, found %s" % (described, effect)

    def _credit_late(self, windows):
        """A window that came late, after the walk had moved on: the item chosen before is
        credited with it (an idle failure of that item is taken back)."""
        titles = [self.s.title(w) for w in sorted(windows)]
        label = self._last_label
        print("  (late window %s, credited to %s)" % (titles, label), flush=True)
        if label is None:
            return
        idle = (label, "an enabled item that changed nothing")
        if idle in self.failures:
            self.failures.remove(idle)
            self.chosen.append((label, "a window (late: %s)" % titles))

    def _fixture_kept(self):
        if self.fixture is None:
            return True
        kept = {p for p in self.base_files if p.startswith(self.fixture + os.sep)}
        return kept == {p for p in _files([self.fixture])}

    def _look(self, item, checked, files, within):
        """What the item chosen changed within the seconds given (before TIME_FACTOR), or
        None."""
        s = self.s
        deadline = time.monotonic() + within * TIME_FACTOR
        while time.monotonic() < deadline:
            if self.app.poll() is not None:
                return None
            # The item's mark is asked of the program itself: an answer that comes late
            # (its main thread busy with the item, a loaded machine) is time the item
            # had no chance to show anything, and the wait is lengthened by it.
            asked = time.monotonic()
            marked = is_checked(item)
            late = time.monotonic() - asked
            if late > 0.2:
                deadline += late
            came = self._windows() - self.base_windows
            if came:
                self._came = sorted(came)
                return "a window"
            if self._title() != self.base_title:
                return "the title"
            if marked != checked:
                return "its check mark"
            if self._picture() != self.base_picture:
                return "the picture"
            if _files(self.watch) != files:
                return "a file"
            changes = self._screen.clipboard_changed()
            if changes != self._clip_seen:
                # Read once the owner answers (its main thread may be busy with the item).
                clipboard = _clipboard(s)
                if clipboard is not None:
                    self._clip_seen = changes
                    if clipboard != self._clipboard:
                        self._clipboard = clipboard
                        return "the clipboard"
            time.sleep(0.05)
        return None

    def _reset(self):
        s = self.s
        if self.reset is None or self.app.poll() is not None or self._windows() - self.base_windows \
                or self._title() != self.base_title:
            return False
        try:
            self.reset(self)
            s.run(["xdotool", "mousemove", str(s.width - 1), str(s.height - 1)])
            wait_until(lambda: self._picture() == self.base_picture, 2, "the picture as it was",
                       interval=0.1)
        except TimeoutError:
            return False
        return not (self._windows() - self.base_windows) and self._title() == self.base_title

    def _choose_back(self, path):
        """After an item of a menu whose fresh state shows another of its items checked
        (one sort of several), that one is chosen again: true when the window is then as
        it was, which spares a fresh start."""
        back = self._chosen_in.get((path[:-1], self._group_of.get(path)))
        s = self.s
        if back is None or back == path[-1] or self.app.poll() is not None \
                or self._windows() - self.base_windows or self._title() != self.base_title:
            return False
        item = self._open(path[:-1] + (back,))
        if item is None or not is_enabled(item):
            self._close_menus(len(path), path)
            return False
        s.press(item)
        s.run(["xdotool", "mousemove", str(s.width - 1), str(s.height - 1)])
        try:
            wait_until(lambda: self._picture() == self.base_picture, 2, "the picture as it was",
                       interval=0.1)
        except TimeoutError:
            return False
        return not (self._windows() - self.base_windows) and self._title() == self.base_title

    def _second_look(self, path, item, name, checked):
        """An item whose effect is a state the menu shows (a switch retitled from Enable to
        Disable, a mark) shows it once its menu opens again and validates it: the menu is
        opened and closed again."""
        if self._windows() - self.base_windows:
            # A window came meanwhile: the menus stay closed (it may hold the keys).
            return "a window"
        parent = self._open(path[:-1])
        if parent is None:
            self._close_menus(len(path) - 1, path)
            return None
        if len(path) > 2 or path[0][0] not in self.menus:
            self.s.press(parent)
        try:
            wait_until(lambda: is_showing(item), 3, "the item shown again", interval=0.05)
        except TimeoutError:
            pass
        renamed, marked = item.get_name(), is_checked(item)
        self._close_menus(len(path) - 1 + self._keys_back(path), path)
        # (An item the menu made afresh meanwhile answers no name: no sign either way.)
        if renamed and renamed != name:
            return "its name (%s)" % renamed
        if marked != checked:
            return "its check mark"
        return None

    def _restore(self, label):
        """Closes the windows the item opened and undoes its edit; true when the window is
        as it was before the item."""
        s = self.s
        # A window that does not close within a while is left to the fresh start.
        give_up = time.monotonic() + 20 * TIME_FACTOR
        closed = []
        for _ in range(4):
            new = sorted(self._windows() - self.base_windows, reverse=True)
            if not new or time.monotonic() > give_up:
                break
            closed += new
            # Questions first: while one is up, the windows behind it take no keys.
            new.sort(key=lambda w: not self._dialog(w))
            for w in new:
                if time.monotonic() > give_up:
                    break
                self._dismiss(w)
        if self._windows() - self.base_windows or self.win not in self._windows():
            return False
        # Whether anything was done to bring the window back (a window closed, an edit
        # undone): only then may its picture still change back by itself.
        undone = bool(closed)
        for _ in range(3):
            if self._title() == self.base_title or "*" not in self._title():
                break
            shown = self._picture()
            s.key(self.win, "ctrl+z")
            undone = True
            try:
                # An edit of several steps keeps its mark until the last is undone, but each
                # undo changes the picture; an undo that changes neither has nothing to take
                # back, and the ones after it would not either (the fresh start follows).
                wait_until(lambda: "*" not in self._title() or self._picture() != shown, 3, "the undo")
            except TimeoutError:
                break
        if self._title() != self.base_title:
            return False
        try:
            # A picture the item changed (a zoom, a sort) with nothing closed or undone
            # stays as it is: a shorter look (time for a menu's place to be drawn again),
            # where a fresh start costs less than waiting for what will not come.
            wait_until(lambda: self._picture() == self.base_picture, 2 if undone else 0.8,
                       "the picture as it was", interval=0.1)
        except TimeoutError:
            return False
        return self.app.poll() is None

    def _kind(self, w):
        """The window's last kind, short (DIALOG, NORMAL, UTILITY), as the table names it."""
        return self.s.window_type(w).split("_NET_WM_WINDOW_TYPE_")[-1].strip()

    def _dialog(self, w):
        return "_NET_WM_WINDOW_TYPE_DIALOG" in self.s.window_type(w)

    def _dismiss(self, w):
        """Closes a window an item opened: Escape; then a dialog's dismissing button found
        on the accessibility bus; then the window manager's close, which asks the window as
        its close box does (a question that follows is dismissed in its turn)."""
        s = self.s
        gone = lambda: w not in self._windows()  # noqa: E731
        title = s.title(w)
        kind = self.s.window_type(w)
        dialog = "_NET_WM_WINDOW_TYPE_DIALOG" in kind
        # A question whether to save the changes of a window the item made is answered
        # Don't Save (Escape would cancel the close). A palette (a utility window) takes no
        # Escape: it is closed as its close box does first, sparing the wait for an
        # Escape that does nothing.
        order = ("dont-save", "escape", "button", "close") if dialog else \
            ("close", "escape") if "_NET_WM_WINDOW_TYPE_UTILITY" in kind else ("escape", "close")
        for attempt in order:
            if gone():
                return True
            try:
                if attempt == "dont-save":
                    button = s.control("^" + re.escape(title) + "$", name="Don't Save", role="push button") \
                        if title else None
                    if button is None or not is_showing(button):
                        continue
                    s.press(button)
                elif attempt == "escape":
                    # A palette may never become the active window: one request, then the key.
                    s.run(["xdotool", "windowactivate", str(w)], check=False, timeout=5)
                    s.run(["xdotool", "key", "--clearmodifiers", "Escape"])
                elif attempt == "button":
                    if not title:
                        continue
                    buttons = {c.get_name(): c for c in s.controls("^" + re.escape(title) + "$", role="push button")}
                    button = next((buttons[n] for n in DISMISS.split("|")
                                   if n in buttons and is_showing(buttons[n]) and extents(buttons[n])[2] > 0), None)
                    if button is None:
                        continue
                    s.press(button)
                else:
                    self._screen.close(w)
                wait_until(gone, 1.5, "the window to close", interval=0.1)
                return True
            except (TimeoutError, RuntimeError, subprocess.TimeoutExpired):
                continue
        return gone()

    def end_started(self):
        """Ends the programs an item started (a viewer, a mail client): those that run with
        this session's own temporary folder and are none of the session's processes."""
        mark = ("TMPDIR=" + os.path.join(self.s.dir, "tmp")).encode()
        own = {p.pid for p in self.s._processes}
        for entry in os.listdir("/proc"):
            if not entry.isdigit() or int(entry) in own or int(entry) == os.getpid():
                continue
            try:
                with open("/proc/%s/environ" % entry, "rb") as f:
                    started = mark in f.read().split(b"\0")
            except OSError:
                continue
            if started:
                print("  ended %s, started by an item" % entry, flush=True)
                with contextlib.suppress(ProcessLookupError):
                    os.kill(int(entry), signal.SIGTERM)

    # --- the report ----------------------------------------------------------------------
    def report(self, kind):
        """Prints the walk's figures and lists; fails on a failure that is not known, and
        on a known one that no longer fails."""
        either = {" > ".join(path) for path in self.either}
        idle = [(label, why) for label, why in self.failures if label in either and "changed nothing" in why]
        self.failures = [f for f in self.failures if f not in idle]
        failed = {label for label, _ in self.failures}
        unknown = [(label, why) for label, why in self.failures if self._known(label) is None]
        passed = {label for label, _ in self.chosen} - failed
        mended = [path for path in self.known if " > ".join(path) in passed]
        print("menu walk of the %s: %d chosen, %d disabled, %d skipped, %d failed (%d known), "
              "%d fresh starts; %.0f s, of which fresh starts %.0f s and restores %.0f s" % (
                  kind, len(self.chosen), len(self.disabled), len(self.skipped), len(self.failures),
                  len(self.failures) - len(unknown), self.restarts, time.monotonic() - self._since,
                  self.spent["fresh"], self.spent["restore"]))
        for label, effect in self.chosen:
            print("  chosen   %s: %s" % (label, effect))
        for label in self.disabled:
            print("  disabled %s" % label)
        for label, why in self.skipped:
            print("  skipped  %s: %s" % (label, why))
        for label, _ in idle:
            print("  idle     %s: %s" % (label, self.either[tuple(label.split(" > "))]))
        for label, why in self.failures:
            known = self._known(label)
            print("  FAILED   %s: %s%s" % (label, why, " (known: %s)" % known if known else ""))
        problems = ["%s: %s" % f for f in unknown]
        problems += ["%s no longer fails: take it off the known list" % " > ".join(p) for p in mended]
        assert not problems, "the menu walk of the %s found:\n  %s" % (kind, "\n  ".join(problems))

    def _known(self, label):
        return self.known.get(tuple(label.split(" > ")))


# Items no walk chooses, in any window: they end the program, close the window walked or
# take the fixture away.
ENDING = {
    ("File", "Quit"): "ends the program",
    ("File", "Close"): "closes the window walked",
    ("File", "Close All"): "closes the window walked",
    ("File", "Close Window"): "closes the window walked",
    ("File", "Import", "Acquire from Scanner…"): "asks the machine's scanners (scan_pages drives it over SANE's test backend)",
    ("File", "Import", "Select Scanner…"): "asks the machine's scanners (scan_pages drives it over SANE's test backend)",
    ("File", "Import", "Scan to Files…"): "opens a window over the machine's scanners (scan_to_files drives it over SANE's test backend)",
    ("File", "Import", "From Digital Camera…"): "asks the machine's cameras (camera_download browses a folder camera)",
    ("File", "Import", "Video Grab…"): "opens a window over the machine's video cameras (video_grab shows it without one)",
}


# Enabled items of the image window that change nothing on the walk's fresh document of
# one window, and why; the walk reports them and fails once they do change something.
IMAGE_WINDOW_IDLE = {
    ("File", "Save"): "the fresh document is unchanged since it was opened: Save writes nothing",
    ("View", "Actual Size"): "the picture is shown at its actual size already",
    ("View", "Zoom", "100%"): "the picture is shown at 100 % already",
    ("View", "Set Pin"): "arms the view: the next click on the picture places the pin",
    ("View", "Record Mouse Clicks", "Start"): "starts a record of the clicks to come, which shows nothing before one",
}


# Faults of the image window the walk finds that are not mended yet, and why.
IMAGE_WINDOW_UNMENDED = {}


def copied_picture(walk, window=None, mode="RGB"):
    """The whole picture of the walked window (or of window) as another program receives
    it: selected and copied (Ctrl+A, Ctrl+C), read as image/png by xclip and converted to
    mode; None until the copy is there."""
    import io

    from PIL import Image
    s = walk.s
    window = window or walk.win
    before = walk._screen.clipboard_changed()
    s.key(window, "ctrl+a")
    s.key(window, "ctrl+c")
    try:
        wait_until(lambda: walk._screen.clipboard_changed() != before, 5, "the copy on the clipboard", interval=0.05)
    except TimeoutError:
        return None
    r = subprocess.run(["xclip", "-selection", "clipboard", "-o", "-t", "image/png"], env=s.env(),
                       capture_output=True, timeout=10)
    if r.returncode != 0 or not r.stdout:
        return None
    im = Image.open(io.BytesIO(r.stdout))
    if im.mode.startswith("I"):
        # A 16-bit grey PNG: its high bytes (Pillow's RGB of it would clip every sample).
        import numpy
        im = Image.fromarray((numpy.asarray(im, dtype=numpy.uint32) >> 8).astype(numpy.uint8), "L")
    im = im.convert(mode)
    if window == walk.win:
        # The walked window's last copy, for a verdict that compares it with other items'.
        walk.last_copy = im
    return im


def new_window_picture(title, expected, what, mode="RGB"):
    """A verdict: the window the item opened (its title matching title) holds, copied from
    it as copied_picture does and converted to mode, expected(document as made) sample
    for sample (at most 1 of 255 apart); what: the expected picture in words."""
    def check(walk):
        import numpy
        from PIL import Image
        # The look may have named an earlier change (the picture redrawn as the menu
        # closed) before the window came on a loaded machine: the windows new since.
        came = walk._came or sorted(walk._windows() - walk.base_windows)
        windows = [w for w in came if re.search(title, walk.s.title(w))]
        if not windows:
            return "no window titled like %r came" % title
        found = copied_picture(walk, windows[-1], mode)
        if found is None:
            return "no picture copied from the new window"
        with Image.open(walk.document) as made:
            wanted = expected(made)
        if found.size != wanted.size:
            return "the new picture is %d x %d, %s %d x %d" % (*found.size, what, *wanted.size)
        apart = numpy.abs(numpy.asarray(found, dtype=int) - numpy.asarray(wanted.convert(mode), dtype=int))
        if apart.max() <= 1:
            return ""
        return "the new picture differs from %s by up to %d (%.1f on average)" % (what, apart.max(), apart.mean())
    check.judged_by = "Pillow: the window opened holds %s, sample for sample" % what
    return check


# The eight turns and mirrors of a picture, by Pillow's names, in words.
TRANSFORMS = (("IDENTITY", "the picture unchanged"), ("ROTATE_90", "counterclockwise quarter turn"),
              ("ROTATE_180", "half turn"), ("ROTATE_270", "clockwise quarter turn"),
              ("FLIP_LEFT_RIGHT", "left-right mirror"), ("FLIP_TOP_BOTTOM", "top-bottom mirror"),
              ("TRANSPOSE", "transpose"), ("TRANSVERSE", "transverse"))
# How far apart two pictures may be and still count as the same (the mean difference per
# channel, of 255, at an eighth of the size).
SAME_PICTURE = 12


def transformed(im, name):
    """The picture turned or mirrored as Pillow's transpose names it (IDENTITY: itself)."""
    from PIL import Image
    return im.copy() if name == "IDENTITY" else im.transpose(getattr(Image.Transpose, name))


def apart(a, b):
    """The mean difference per channel of two pictures of one size, at an eighth of it."""
    import numpy
    from PIL import Image
    side = (max(1, a.width // 8), max(1, a.height // 8))
    return float(numpy.abs(numpy.asarray(a.resize(side, Image.BOX), dtype=int) -
                           numpy.asarray(b.resize(side, Image.BOX), dtype=int)).mean())


def check_transforms_distinct(im, margin=3):
    """Fails at once unless every two of the eight turns and mirrors of the fixture that
    have one size differ by margin times what counts as the same picture: a verdict on it
    then tells each effect apart from its neighbours'."""
    im = im.convert("RGB")
    turned = [(words, transformed(im, name)) for name, words in TRANSFORMS]
    for i, (first, a) in enumerate(turned):
        for second, b in turned[i + 1:]:
            if a.size == b.size:
                d = apart(a, b)
                assert d > margin * SAME_PICTURE, \
                    "the fixture's %s and %s differ by only %.1f: a verdict could not tell them apart" % (first, second, d)


def picture_becomes(transform, what, neighbours=()):
    """A verdict: the window's picture after the item (copied_picture) is Pillow's
    transform of the document as it was made, compared at a small size (the mean
    difference per channel at most 12 of 255); what: the transform in words. neighbours:
    (words, transform) of the items whose work could be taken for it (another menu
    item's): a picture that is one of them, or one of the plain turns and mirrors, fails
    at once naming it."""
    def check(walk):
        from PIL import Image
        found = copied_picture(walk)
        if found is None:
            return "no picture copied from the window"
        with Image.open(walk.document) as made:
            expected = transform(made.convert("RGB"))
        if found.size != expected.size:
            return "the picture is %d x %d, %s gives %d x %d" % (*found.size, what, *expected.size)
        difference = apart(found, expected)
        if difference <= SAME_PICTURE:
            return ""
        # What the item did instead, when it is one of the plain turns and mirrors.
        with Image.open(walk.document) as made:
            made = made.convert("RGB")
            others = [(words if name == "IDENTITY" else "Pillow's %s of it" % words, transformed(made, name))
                      for name, words in TRANSFORMS]
            others += [(words, other(made)) for words, other in neighbours]
        instead = [name for name, other in others if other.size == found.size and apart(found, other) <= SAME_PICTURE]
        said = "the picture differs from %s by %.0f on average" % (what, difference)
        if not instead:
            return said
        # The picture as made may yet turn into the work (the copy taken before it was
        # done); another item's work cannot.
        said = "%s; it is %s" % (said, instead[0])
        return said if instead[0] == TRANSFORMS[0][1] else Wrong(said)
    check.judged_by = "Pillow: the picture copied from the window is %s of the document as made" % what
    return check


def _made_picture(walk, mode="RGB"):
    """The document as made, decoded by Pillow once per walk."""
    from PIL import Image
    made = getattr(walk, "made_picture", None)
    if made is None or made.mode != mode:
        with Image.open(walk.document) as im:
            made = walk.made_picture = im.convert(mode)
    return made


def _changed(found, made):
    """Whether the picture found is another than made: another size, or at least eight
    pixels apart by more than 3 of 255 (what two decoders of one JPEG may differ by)."""
    import numpy
    if found.size != made.size:
        return True
    difference = numpy.abs(numpy.asarray(found, dtype=int) - numpy.asarray(made, dtype=int)).max(axis=-1)
    return int((difference > 3).sum()) >= 8


def picture_edited(holds=None, what="", mode="RGB"):
    """A verdict on an edit of the picture: the picture copied from the window
    (copied_picture) is another than the document as made, and holds(found, made) (the
    found and the made picture, RGB) names nothing wrong with it (what: the property in
    words; mode: the picture's channels compared, RGBA for edits of the alpha channel). A
    property that fails once the picture changed is the item's answer, and fails at once."""
    def check(walk):
        found = copied_picture(walk, mode=mode)
        if found is None:
            return "no picture copied from the window"
        made = _made_picture(walk, mode)
        if not _changed(found, made):
            return "the picture copied from the window is still the document as made"
        said = holds(found, made) if holds is not None else ""
        return Wrong(said) if said else ""
    check.judged_by = "Pillow: the picture copied from the window%s is another than the document as made" % (
        " (its alpha too)" if "A" in mode else "") + (", " + what if what else "")
    return check


def apart_from_others(verdict, alike=()):
    """The verdict, and the picture it copied from the window (walk.last_copy) another than
    every other item's of the walk so far, sample for sample: an item doing another's
    work leaves exactly that item's picture, and fails at once naming it. alike: the menu
    paths whose picture this one's may be (two items whose work is the same on the
    fixture, said where they are given)."""
    def check(walk):
        walk.last_copy = None
        said = verdict(walk)
        if said:
            return said
        # A verdict that read no picture (the title's mode) leaves the copy to this one.
        found = walk.last_copy or copied_picture(walk)
        if found is None:
            return "no picture copied from the window"
        key = hashlib.sha1(repr((found.mode, found.size)).encode() + found.tobytes()).hexdigest()
        results = walk.__dict__.setdefault("pictures_made", {})
        other = results.get(key)
        if other is not None and other != walk.path and other not in alike:
            return Wrong("the picture is exactly the one %s left: one of the two did the other's work"
                         % " > ".join(other))
        results.setdefault(key, walk.path)
        return ""
    check.judged_by = verdict.judged_by + "; and another than every other edit's of the walk"
    return check


def judged_apart(verdicts, paths, alike=None, mode="RGB"):
    """The walk's verdicts with every path of paths judged so: its own verdict (or
    picture_edited's in mode when it has none), and its picture apart from every other's
    (apart_from_others). alike: per path, the paths whose picture it may share."""
    alike = alike or {}
    judged = dict(verdicts)
    for path in paths:
        judged[path] = apart_from_others(judged.get(path) or picture_edited(mode=mode), alike.get(path, ()))
    return judged


def _ring_and_inside(im, ring=1):
    """The picture's outermost ring of pixels (ring wide) and what lies inside a margin of
    a tenth of its size, as numpy arrays of samples."""
    import numpy
    a = numpy.asarray(im.convert("RGB"), dtype=int)
    edge = numpy.concatenate([a[:ring].reshape(-1, 3), a[-ring:].reshape(-1, 3),
                              a[:, :ring].reshape(-1, 3), a[:, -ring:].reshape(-1, 3)])
    my, mx = max(ring + 1, a.shape[0] // 10), max(ring + 1, a.shape[1] // 10)
    return edge, a[my:-my, mx:-mx]


def _one_colour(samples, tolerance=6):
    return bool((samples.max(axis=0) - samples.min(axis=0)).max() <= tolerance) if samples.size else False


def _as_made_inside(walk, found):
    """Whether the inside of the picture found (_ring_and_inside's) is the document's as
    made."""
    import numpy
    from PIL import Image
    with Image.open(walk.document) as made:
        _, inside = _ring_and_inside(made)
    _, now = _ring_and_inside(found)
    return now.shape == inside.shape and float(numpy.abs(now - inside).mean()) <= SAME_PICTURE


def _edge_drawn(walk, found):
    """Whether the outermost ring of the picture found differs from the document's as
    made (drawn over)."""
    import numpy
    from PIL import Image
    with Image.open(walk.document) as made:
        made_edge, _ = _ring_and_inside(made)
    edge, _ = _ring_and_inside(found)
    return edge.shape == made_edge.shape and float(numpy.abs(edge - made_edge).mean()) > SAME_PICTURE


def picture_filled(walk):
    """A verdict on an item that fills the whole selection (all of the picture) with one
    colour: the picture copied from the window is that colour everywhere. A frame drawn
    instead (the edge one colour, the inside as made) is named at once."""
    found = copied_picture(walk)
    if found is None:
        return "no picture copied from the window"
    edge, inside = _ring_and_inside(found)
    if _one_colour(edge) and _one_colour(inside.reshape(-1, 3)) and (edge[0] == inside[0, 0]).all():
        return ""
    if _edge_drawn(walk, found) and _as_made_inside(walk, found):
        return Wrong("only the picture's edge is drawn over, the inside is as made: a frame, not a fill")
    return "the picture is not one colour (its edge %s, its inside from %s to %s)" % (
        "one colour" if _one_colour(edge) else "of several", tuple(inside.reshape(-1, 3).min(axis=0)),
        tuple(inside.reshape(-1, 3).max(axis=0)))


picture_filled.judged_by = "Pillow: the picture copied from the window is one colour everywhere"


def picture_framed(walk):
    """A verdict on an item that frames the selection (all of the picture) with one colour:
    the picture's outermost ring is drawn over (a line along the selection's outline, half
    of it outside the picture, blends with it) and its inside is the document's as made.
    A fill instead (one colour everywhere) is named at once."""
    found = copied_picture(walk)
    if found is None:
        return "no picture copied from the window"
    edge, inside = _ring_and_inside(found)
    if _one_colour(edge) and _one_colour(inside.reshape(-1, 3)) and (edge[0] == inside[0, 0]).all():
        return Wrong("the whole picture is the colour %s: a fill, not a frame" % (tuple(edge[0]),))
    drawn = _edge_drawn(walk, found)
    if drawn and _as_made_inside(walk, found):
        return ""
    return "the picture's edge is %s and its inside %s" % (
        "drawn over" if drawn else "as made", "as made" if _as_made_inside(walk, found) else "not as made")


picture_framed.judged_by = "Pillow: the picture's edge drawn over, its inside as made"


def clipboard_text(walk):
    """The text the clipboard holds (its UTF8_STRING), read by xclip; None when it holds
    none or its owner does not answer."""
    try:
        r = subprocess.run(["xclip", "-selection", "clipboard", "-o", "-t", "UTF8_STRING"], env=walk.s.env(),
                           capture_output=True, timeout=5)
    except subprocess.TimeoutExpired:
        return None
    return r.stdout.decode(errors="replace") if r.returncode == 0 and r.stdout else None


def clipboard_says(judge, what):
    """A verdict: judge(walk, text) names what is wrong with the clipboard's text (empty
    when right); what: the text wanted, in words. It is asked once the item's answer came
    on the clipboard: a wrong text there is the item's answer, and fails at once."""
    def check(walk):
        said = clipboard_text(walk)
        if said is None:
            return "the clipboard holds no text"
        wrong = judge(walk, said)
        return Wrong(wrong) if wrong else ""
    check.judged_by = "xclip: the clipboard holds " + what
    return check


def clipboard_picture_uri(mime):
    """A verdict: the clipboard holds a data URI of the type mime whose base64 bytes Pillow
    reads as a picture of the document's size."""
    import base64
    import io

    def judge(walk, said):
        from PIL import Image
        head = "data:%s;base64," % mime
        if not said.startswith(head):
            return "the clipboard holds %r, not a data URI of %s" % (said[:60], mime)
        try:
            with Image.open(io.BytesIO(base64.b64decode(said[len(head):]))) as im, \
                    Image.open(walk.document) as made:
                return "" if im.size == made.size else "the URI's picture is %d x %d, the document %d x %d" % (
                    *im.size, *made.size)
        except Exception as e:  # noqa: BLE001 - bytes Pillow cannot read are the fault named
            return "the URI's bytes are no picture Pillow reads: %s" % e
    return clipboard_says(judge, "a data URI of %s holding the picture" % mime)


def clipboard_picture(expected, what):
    """A verdict: the clipboard holds a PNG (read by xclip as image/png) that Pillow reads
    as expected(found, made) wants (empty when right: the picture found and the document
    as made, RGB); what: the picture wanted, in words. A picture there that is not the
    one wanted is the item's answer, and fails at once."""
    def check(walk):
        found = clipboard_image(walk, "PNG", "RGB")
        if not hasattr(found, "size"):
            return found
        said = expected(found, _made_picture(walk))
        return Wrong(said) if said else ""
    check.judged_by = "xclip and Pillow: the clipboard holds a PNG of " + what
    return check



def clipboard_image(walk, kind, mode):
    """The picture the clipboard offers as kind ("PNG", "TIFF": xclip's image/png or
    image/tiff), as Pillow reads it in mode; or what is wrong (a Wrong when the clipboard
    holds bytes of that type that are no picture)."""
    import io

    from PIL import Image
    try:
        r = subprocess.run(["xclip", "-selection", "clipboard", "-o", "-t", "image/" + kind.lower()],
                           env=walk.s.env(), capture_output=True, timeout=5)
    except subprocess.TimeoutExpired:
        return "the clipboard's owner does not answer"
    if r.returncode != 0 or not r.stdout:
        return "the clipboard holds no " + kind
    try:
        with Image.open(io.BytesIO(r.stdout)) as im:
            return im.convert(mode)
    except OSError as e:
        return Wrong("the clipboard's %s is no picture Pillow reads: %s" % (kind, e))

def the_document(found, made):
    """The picture found is the document as made (at most SAME_PICTURE apart)."""
    if found.size != made.size:
        return "the picture is %d x %d, the document %d x %d" % (*found.size, *made.size)
    d = apart(found, made)
    return "" if d <= SAME_PICTURE else "the picture differs from the document as made by %.0f on average" % d


def clipboard_holds(*texts, what=None):
    """A verdict: the clipboard's text holds each of texts (what: in words)."""
    def judge(walk, said):
        missing = [t for t in texts if t not in said]
        return "the clipboard holds %r, without %s" % (said[:120], missing) if missing else ""
    return clipboard_says(judge, what or "a text holding %s" % ", ".join(map(repr, texts)))


def copied_file_named(name):
    """A check of the browser's window (check(walk, folder)): the clipboard's text (the
    copied files' paths or addresses) names the file."""
    def check(walk, folder):
        said = clipboard_text(walk)
        if said is None:
            return "the clipboard holds no text"
        return "" if name in said else Wrong("the clipboard holds %r, which names no %s" % (said[:120], name))
    check.judged_by = "xclip: the clipboard's text names %s" % name
    return check


def titled_enclosing_folder(walk, folder):
    """A check of the browser's window: its title is the name of the folder holding the
    photos' folder, which it shows now."""
    wanted, title = os.path.basename(os.path.dirname(folder)), walk.s.title(walk.win)
    if title == wanted:
        return ""
    said = "the browser is titled %r, not the enclosing folder %r" % (title, wanted)
    # Another title than the photos' folder's is another place shown: the item's answer.
    return Wrong(said) if title != getattr(walk, "base_title", title) else said


titled_enclosing_folder.judged_by = "the window's title: the name of the folder enclosing the photos' folder"


def clipboard_bytes_hold(data, what):
    """A verdict: one of the types the clipboard offers (xclip's TARGETS, the program's
    own among them) holds the bytes data; what: them in words."""
    def check(walk):
        def read(target):
            try:
                r = subprocess.run(["xclip", "-selection", "clipboard", "-o", "-t", target], env=walk.s.env(),
                                   capture_output=True, timeout=5)
            except subprocess.TimeoutExpired:
                return b""
            return r.stdout if r.returncode == 0 else b""
        targets = [t for t in read("TARGETS").decode(errors="replace").split()
                   if t not in ("TARGETS", "MULTIPLE", "TIMESTAMP", "SAVE_TARGETS")]
        if any(data in read(t) for t in targets):
            return ""
        return "no type the clipboard offers (%s) holds %s" % (", ".join(targets) or "none", what)
    check.judged_by = "xclip: a type the clipboard offers holds %s" % what
    return check


def clipboard_is_path(walk, said):
    """The clipboard's text is the document's path."""
    return "" if said == walk.document else "the clipboard holds %r, not the path %r" % (said, walk.document)


def _entries(folder):
    return sorted(n for n in os.listdir(folder) if not n.startswith(".")) if os.path.isdir(folder) else []


def _trash_of(folder):
    """The freedesktop Trash of the session whose browser walk's folder (walk_root) holds
    folder."""
    home = os.path.dirname(os.path.dirname(folder))
    return os.path.join(home, ".local", "share", "Trash", "files")


def duplicated(name, made, fixture_names):
    """A verdict on a browser's folder (check(folder)): the file name is still there with
    its bytes as made (made(folder): the path of the file as the fixture made it), and
    exactly one file more than fixture_names (the folder as made) sits beside it, a
    regular file with the same bytes. A neighbour's work is named
    at once: the file moved to the Trash, an alias made instead of a copy."""
    def check(folder):
        names = _entries(folder)
        original = os.path.join(folder, name)
        if name not in names:
            trashed = [n for n in _entries(_trash_of(folder)) if n.startswith(os.path.splitext(name)[0])]
            return Wrong("%s is gone%s: the folder holds %s" % (
                name, " into the Trash (%s)" % trashed if trashed else "", names))
        with open(made(folder), "rb") as f:
            made_bytes = f.read()
        with open(original, "rb") as f:
            if os.path.islink(original) or f.read() != made_bytes:
                return Wrong("%s is no longer the file as made" % name)
        added = [n for n in names if n not in fixture_names]
        links = [n for n in added if os.path.islink(os.path.join(folder, n))]
        if links:
            return Wrong("%s is an alias (a symbolic link to %s), not a copy" % (
                links[0], os.readlink(os.path.join(folder, links[0]))))
        if len(added) != 1:
            return "one copy beside %s is wanted: the folder holds %s" % (name, names)
        with open(os.path.join(folder, added[0]), "rb") as f:
            same = f.read() == made_bytes
        return "" if same else "the copy %s holds other bytes than %s" % (added[0], name)
    check.judged_by = "the file system: %s kept as made and one regular file of its bytes beside it" % name
    return check


def aliased(name, made, fixture_names, into=None):
    """A verdict on a browser's folder (check(folder)): the file name is still there and a
    symbolic link resolving to it was made in into (a folder beside the browser's: the
    move folder) or beside it (a name not in fixture_names). A copy of its bytes
    (made(folder): the file as the fixture made it) instead of a link is named at once."""
    def check(folder):
        original = os.path.join(folder, name)
        if not os.path.isfile(original) or os.path.islink(original):
            return Wrong("%s is gone from its folder: it holds %s" % (name, _entries(folder)))
        where = os.path.join(os.path.dirname(folder), into) if into else folder
        added = [n for n in _entries(where) if into or n not in fixture_names]
        links = [n for n in added if os.path.islink(os.path.join(where, n))]
        if any(os.path.realpath(os.path.join(where, n)) == os.path.realpath(original) for n in links):
            return ""
        with open(made(folder), "rb") as f:
            made_bytes = f.read()

        def same(n):
            with open(os.path.join(where, n), "rb") as f:
                return f.read() == made_bytes
        copies = [n for n in added if os.path.isfile(os.path.join(where, n))
                  and not os.path.islink(os.path.join(where, n)) and same(n)]
        if copies:
            return Wrong("%s in %s is a copy of %s, not an alias (a symbolic link)" % (copies[0], where, name))
        return "no symbolic link to %s in %s: it holds %s" % (name, where, _entries(where))
    check.judged_by = "the file system: a symbolic link to %s%s" % (name, " in " + into if into else " beside it")
    return check


def walk_image_window(kind, make, titles=None, known=None, preferences=None, expect=None, verdicts=None,
                      popups=None, skip=None, prepare=None, before=None):
    """The journey of the image window on the fixture make(folder) writes (its path): every
    menu of the bar (or those titled in titles) walked on the fresh document. preferences:
    the program's preferences to start with (a dictionary). expect: per menu path, the
    effect the item must have (Walk's); verdicts: per menu path, check(walk), what a tool
    finds wrong after it (walk.document is the fixture's path). popups: the context menus
    to walk (Walk's); skip: more items not to choose, with the reason. prepare(s, window):
    the state each fresh start gives the window before the walk looks (a selection);
    before(walk): run before each item (Walk's)."""
    import plistlib
    from journey import Session
    more_skips = skip
    skip = dict(ENDING)
    skip[("Go", "Remove and Next Image")] = "moves the fixture to the trash"
    skip[("Image", "Edit with External Editor")] = "starts another program (the desktop's picture editors)"
    skip[("Effects", "Reduce to Palette", "Show Palettes Folder")] = "starts another program (the file manager)"
    skip[("Image", "Set as Desktop Picture")] = "hands the picture to the desktop (the desktop_picture journey's)"
    for item in ("Show Support Folder", "Show Plug-ins Folder", "Show Preferences File"):
        skip[("Help", item)] = "starts another program (the file manager)"
    with Session(accessibility=True) as s:
        if preferences:
            folder = os.path.join(s.home, ".config", "Ordalith")
            os.makedirs(folder, exist_ok=True)
            with open(os.path.join(folder, "com.quenbright.ordalith9.plist"), "wb") as f:
                plistlib.dump(preferences, f)
        path = make(s.work)
        name = os.path.basename(path)

        def start(s):
            app = s.launch(path)
            window = s.wait_window("^" + re.escape(name) + " ")
            if prepare is not None:
                prepare(s, window)
            return app, window

        from menu_walk_effects import IMAGE_WINDOW
        walk = Walk(s, start, skip={**skip, **(more_skips or {})},
                    known={**IMAGE_WINDOW_IDLE, **IMAGE_WINDOW_UNMENDED, **(known or {})},
                    expect={**IMAGE_WINDOW, **(expect or {})}, verdicts=verdicts, popups=popups, before=before)
        walk.document = path
        try:
            walk.run(titles)
        finally:
            walk.end_started()
        walk.report(kind)


def report_all(walks):
    """The reports of several walks (kind, walk) of one journey; fails after the last one
    when any found a failure."""
    found = []
    for kind, walk in walks:
        try:
            walk.report(kind)
        except AssertionError as e:
            found.append(str(e))
    assert not found, "\n".join(found)


# Items no walk of the browser chooses, and why (besides ENDING).
BROWSER_SKIP = {
    ("File", "Move to Trash"): "moves the fixture to the trash",
    ("File", "Move Shown Folder to Trash"): "moves the fixture's folder to the trash",
    ("File", "Open with Default Application"): "starts another program (the desktop's viewer)",
    ("File", "Open With"): "starts other programs (the desktop's applications for the file)",
    ("File", "Reveal in File Manager"): "starts another program (the desktop's file manager)",
    ("Metadata", "Show in OpenStreetMap"): "starts another program (the web browser)",
    ("Metadata", "Open Copyright URL"): "starts another program (the web browser)",
}


# Enabled items of the browser that change nothing on the walk's fresh window, and why.
BROWSER_IDLE = {}


# Items of the browser whose answer on the fresh window may show or not, and why.
BROWSER_EITHER = {
    ("View", "Refresh"): "lists the folder again, unchanged since it was listed: the view may redraw or not",
}


def browser_area(walk):
    """The browser window without its folder tree on the left: the tree lists the folders
    of the whole machine, which other programs change while the walk runs."""
    x, y, w, h = walk.s.geometry(walk.win)
    for tree in walk.s.controls(walk.win, role="tree"):
        tx, _, tw, _ = extents(tree)
        if tw > 0 and tx <= x + 16 and tx + tw < x + w:
            return tx + tw, y, x + w - (tx + tw), h
    return x, y, w, h


def walk_root(s):
    """The folder of the session's home that holds a browser walk's photos' folder (and
    what its journey keeps beside them). Not the work folder: that sits in the shared
    temporary folder, which the browser's folder tree lists from the root with every
    other journey's folder, so its rows moved between the walk's look at a row and its
    click as the others came and went (a context menu opened on the row above, a row
    gone before it was pressed). A folder of the home is listed under the tree's home
    entry, which holds the session's own folders only."""
    return os.path.join(s.home, "menu-walk")


def browser_fixture(folder):
    """Three small camera JPEGs in folder/walk (the walk's behaviour does not depend on the
    pictures' size or count); returns the folder."""
    import photos
    path = os.path.join(folder, "walk")
    photos.camera_folder(path, 3, (320, 240), distinct=3)
    return path


def thumbnails_drawn(screen, box, count, looks):
    """Whether the screen shows count pictures in the box (x, y, w, h), the same as at the
    last look (kept in looks). Read straight from the X server: a screenshot by a tool
    (ImageMagick's import of the whole screen) cost a second a look on a busy machine,
    and the browser walks look at every fresh start."""
    import photos
    x, y, w, h = box
    # Clipped to the screen: X answers a read beyond it with an error.
    x0, y0 = max(0, x), max(0, y)
    look = screen.image(x0, y0, min(screen.width, x + w) - x0, min(screen.height, y + h) - y0)
    if look is None:
        return False
    same = bool(looks) and looks[-1] == look.tobytes()
    looks[:] = [look.tobytes()]
    return same and len(photos.picture_boxes(look)) >= count


def shown_names(s, window):
    """The names of the entries of the item view the screen shows in the window, in the
    order it shows them (its list read entry by entry on the accessibility bus); None when
    no item view shows."""
    lists = [c for c in s.controls(window, name="Items", role="list") if extents(c)[2] > 0 and is_showing(c)]
    if not lists:
        return None
    view = max(lists, key=lambda c: c.get_child_count())
    names = []
    for i in range(view.get_child_count()):
        child = view.get_child_at_index(i)
        # The entries, then the view's own children (its viewport and scroll bars).
        if child is None or child.get_role_name() != "list item":
            break
        names.append(child.get_name() or "")
    return names


def walk_browser(kind, select=False, enter=None, titles=None, skip=None, known=None, either=None, fixture=None,
                 verdicts=None, expect=None, popups=None, before=None, states=None):
    """The journey of the browser on a folder of three photos: every menu of the bar (or
    those titled in titles) walked on a fresh window, the first photo selected when select
    is true. enter(s, browser): brings the window into another mode (the batch window) and
    returns its title's pattern. fixture(folder): makes the photos' folder in folder and
    returns it (browser_fixture unless given); it is made anew at each fresh start.
    verdicts: per menu path, check(folder), what a tool finds wrong after the item in the
    photos' folder (empty when its work is done). expect: per menu path, the effect the
    item must have (menu_walk_effects). popups: the context menus to walk; before(walk):
    run before each item (Walk's). states: per menu path, check(walk, folder), what the
    accessibility bus shows wrong in the window (walk.win) after the item: the order its
    view lists the photos in, a pane shown or gone (empty when the item did what it says)."""
    fixture = fixture or browser_fixture
    from journey import Session, press_shown_entry, shown_entries
    with Session(accessibility=True) as s:
        root = walk_root(s)
        os.makedirs(root)
        folder = fixture(root)
        screen = _Screen(s.display)

        def start(s):
            # Each start on the fixture as made: an item before may have sorted, renamed or
            # turned its photos.
            t = [time.monotonic()]
            shutil.rmtree(folder)
            fixture(root)
            t.append(time.monotonic())
            app = s.launch("-browser", folder)
            # A window an item left open (the composer) comes back with the session, and
            # may come in front of the browser.
            win = s.wait_window("^" + re.escape(os.path.basename(folder)) + "$")
            wait_until(lambda: s.geometry(win)[2] >= 800, 60, "the browser at its size", interval=0.1)
            s.activate(win)
            t.append(time.monotonic())
            if select:
                # The first photo pressed where the bus places it, once the three are
                # drawn in the item view (a look at the whole window would wait on the
                # folder tree, which follows the folders other programs make).
                items, entries = shown_entries(s, win, count=3, timeout=60)
                looks = []
                wait_until(lambda: thumbnails_drawn(screen, extents(items), 3, looks), 60,
                           "3 thumbnails drawn", interval=0.2)
                press_shown_entry(s, win, count=3, timeout=60)
            t.append(time.monotonic())
            print("  (browser start: fixture %.1f s, window %.1f s, thumbnails %.1f s)" % tuple(
                b - a for a, b in zip(t, t[1:])), flush=True)
            if enter is not None:
                win = s.wait_window(enter(s, win))
            return app, win

        def reselect(walk):
            # The first photo selected again, pressed where the bus places it.
            press_shown_entry(s, walk.win, count=3, timeout=5)

        walk = Walk(s, start, skip={**ENDING, **BROWSER_SKIP, **(skip or {})},
                    known={**BROWSER_IDLE, **(known or {})}, area=browser_area,
                    either={**BROWSER_EITHER, **(either or {})},
                    reset=reselect if select and enter is None else None,
                    watch=(root, s.work, os.path.join(s.home, ".local", "share")),
                    fixture=folder, expect=expect, popups=popups, before=before,
                    verdicts={**{path: (lambda check: lambda walk: check(folder))(check)
                                 for path, check in (verdicts or {}).items()},
                              **{path: (lambda check: lambda walk: check(walk, folder))(check)
                                 for path, check in (states or {}).items()}})
        try:
            walk.run(titles)
        finally:
            walk.end_started()
        walk.report(kind)
