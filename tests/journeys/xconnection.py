"""One connection to a journey's X server, kept open for the journey, that answers the
questions the journeys ask of the screen's windows all the time: which windows are
shown with a title or class, a window's title and place, the active window, where the
pointer is. A journey polls these every few tens of milliseconds; asked through xdotool,
xprop and xwininfo each question was a process and a new connection, and that cost most
of a journey's processor time (an xdotool search took some 12 ms of its own and 10 ms of
the X server's) and slowed the program under test on a busy machine. The answers are the
same as those tools give: the search walks the whole window tree as `xdotool search
--onlyvisible` does, matching case-insensitively, anywhere in the text.

Through libxcb by ctypes (the library every X client on the machine uses): its requests
can be sent together and their replies read after, so one look at a tree of two hundred
windows costs a few round trips, and an error (a window gone meanwhile) comes back with
its reply instead of ending the process."""

import array
import ctypes
import re
import threading

_xcb = None
_libc = None


class _Cookie(ctypes.Structure):
    _fields_ = [("sequence", ctypes.c_uint)]


class _ScreenIterator(ctypes.Structure):
    _fields_ = [("data", ctypes.c_void_p), ("rem", ctypes.c_int), ("index", ctypes.c_int)]


# Replies, laid out as the X protocol sends them (xcb's *_reply_t).
class _TreeReply(ctypes.Structure):
    _fields_ = [("response_type", ctypes.c_uint8), ("pad0", ctypes.c_uint8), ("sequence", ctypes.c_uint16),
                ("length", ctypes.c_uint32), ("root", ctypes.c_uint32), ("parent", ctypes.c_uint32),
                ("children_len", ctypes.c_uint16), ("pad1", ctypes.c_uint8 * 14)]


class _AttributesReply(ctypes.Structure):
    _fields_ = [("response_type", ctypes.c_uint8), ("backing_store", ctypes.c_uint8),
                ("sequence", ctypes.c_uint16), ("length", ctypes.c_uint32), ("visual", ctypes.c_uint32),
                ("klass", ctypes.c_uint16), ("bit_gravity", ctypes.c_uint8), ("win_gravity", ctypes.c_uint8),
                ("backing_planes", ctypes.c_uint32), ("backing_pixel", ctypes.c_uint32),
                ("save_under", ctypes.c_uint8), ("map_is_installed", ctypes.c_uint8),
                ("map_state", ctypes.c_uint8), ("override_redirect", ctypes.c_uint8)]


class _PropertyReply(ctypes.Structure):
    _fields_ = [("response_type", ctypes.c_uint8), ("format", ctypes.c_uint8), ("sequence", ctypes.c_uint16),
                ("length", ctypes.c_uint32), ("type", ctypes.c_uint32), ("bytes_after", ctypes.c_uint32),
                ("value_len", ctypes.c_uint32), ("pad0", ctypes.c_uint8 * 12)]


class _AtomReply(ctypes.Structure):
    _fields_ = [("response_type", ctypes.c_uint8), ("pad0", ctypes.c_uint8), ("sequence", ctypes.c_uint16),
                ("length", ctypes.c_uint32), ("atom", ctypes.c_uint32)]


class _AtomNameReply(ctypes.Structure):
    _fields_ = [("response_type", ctypes.c_uint8), ("pad0", ctypes.c_uint8), ("sequence", ctypes.c_uint16),
                ("length", ctypes.c_uint32), ("name_len", ctypes.c_uint16), ("pad1", ctypes.c_uint8 * 22)]


class _GrabReply(ctypes.Structure):
    _fields_ = [("response_type", ctypes.c_uint8), ("status", ctypes.c_uint8), ("sequence", ctypes.c_uint16),
                ("length", ctypes.c_uint32)]


class _TextProperty(ctypes.Structure):  # Xlib's XTextProperty
    _fields_ = [("value", ctypes.c_void_p), ("encoding", ctypes.c_ulong), ("format", ctypes.c_int),
                ("nitems", ctypes.c_ulong)]


class _GeometryReply(ctypes.Structure):
    _fields_ = [("response_type", ctypes.c_uint8), ("depth", ctypes.c_uint8), ("sequence", ctypes.c_uint16),
                ("length", ctypes.c_uint32), ("root", ctypes.c_uint32), ("x", ctypes.c_int16),
                ("y", ctypes.c_int16), ("width", ctypes.c_uint16), ("height", ctypes.c_uint16),
                ("border_width", ctypes.c_uint16)]


class _TranslateReply(ctypes.Structure):
    _fields_ = [("response_type", ctypes.c_uint8), ("same_screen", ctypes.c_uint8),
                ("sequence", ctypes.c_uint16), ("length", ctypes.c_uint32), ("child", ctypes.c_uint32),
                ("dst_x", ctypes.c_int16), ("dst_y", ctypes.c_int16)]


class _PointerReply(ctypes.Structure):
    _fields_ = [("response_type", ctypes.c_uint8), ("same_screen", ctypes.c_uint8),
                ("sequence", ctypes.c_uint16), ("length", ctypes.c_uint32), ("root", ctypes.c_uint32),
                ("child", ctypes.c_uint32), ("root_x", ctypes.c_int16), ("root_y", ctypes.c_int16),
                ("win_x", ctypes.c_int16), ("win_y", ctypes.c_int16), ("mask", ctypes.c_uint16)]


def _library():
    global _xcb, _libc
    if _xcb is None:
        xcb = ctypes.CDLL("libxcb.so.1")
        libc = ctypes.CDLL(None)
        libc.free.argtypes = [ctypes.c_void_p]
        voidp, conn, u32 = ctypes.c_void_p, ctypes.c_void_p, ctypes.c_uint32
        err = ctypes.POINTER(ctypes.c_void_p)
        xcb.xcb_connect.argtypes = [ctypes.c_char_p, ctypes.POINTER(ctypes.c_int)]
        xcb.xcb_connect.restype = conn
        xcb.xcb_connection_has_error.argtypes = [conn]
        xcb.xcb_disconnect.argtypes = [conn]
        xcb.xcb_get_setup.argtypes = [conn]
        xcb.xcb_get_setup.restype = voidp
        xcb.xcb_setup_roots_iterator.argtypes = [voidp]
        xcb.xcb_setup_roots_iterator.restype = _ScreenIterator
        xcb.xcb_screen_next.argtypes = [ctypes.POINTER(_ScreenIterator)]
        for name, args in (("xcb_query_tree", [u32]), ("xcb_get_window_attributes", [u32]),
                           ("xcb_get_geometry", [u32]), ("xcb_query_pointer", [u32]),
                           ("xcb_get_atom_name", [u32]),
                           ("xcb_intern_atom", [ctypes.c_uint8, ctypes.c_uint16, ctypes.c_char_p]),
                           ("xcb_get_property", [ctypes.c_uint8, u32, u32, u32, u32, u32]),
                           ("xcb_translate_coordinates", [u32, u32, ctypes.c_int16, ctypes.c_int16])):
            request = getattr(xcb, name)
            request.argtypes = [conn] + args
            request.restype = _Cookie
            reply = getattr(xcb, name + "_reply")
            reply.argtypes = [conn, _Cookie, err]
            reply.restype = voidp
        xcb.xcb_grab_pointer.argtypes = [conn, ctypes.c_uint8, u32, ctypes.c_uint16, ctypes.c_uint8, ctypes.c_uint8,
                                         u32, u32, u32]
        xcb.xcb_grab_pointer.restype = _Cookie
        xcb.xcb_grab_pointer_reply.argtypes = [conn, _Cookie, err]
        xcb.xcb_grab_pointer_reply.restype = voidp
        xcb.xcb_ungrab_pointer.argtypes = [conn, u32]
        xcb.xcb_ungrab_pointer.restype = _Cookie
        xcb.xcb_flush.argtypes = [conn]
        xcb.xcb_query_tree_children.argtypes = [voidp]
        xcb.xcb_query_tree_children.restype = ctypes.POINTER(u32)
        xcb.xcb_query_tree_children_length.argtypes = [voidp]
        xcb.xcb_get_property_value.argtypes = [voidp]
        xcb.xcb_get_property_value.restype = voidp
        xcb.xcb_get_property_value_length.argtypes = [voidp]
        xcb.xcb_get_atom_name_name.argtypes = [voidp]
        xcb.xcb_get_atom_name_name.restype = voidp
        _xcb, _libc = xcb, libc
    return _xcb, _libc


class XError(RuntimeError):
    """A window the question named is gone (or never was), or the server went away."""


class XConnection:
    """A journey's own connection to its display. Thread-safe: one question at a time."""

    IS_VIEWABLE = 2
    ANY_PROPERTY_TYPE = 0
    MAX_DEPTH = 40

    def __init__(self, display):
        xcb, _ = _library()
        self.display = display
        screen = ctypes.c_int(0)
        self._c = xcb.xcb_connect(display.encode(), ctypes.byref(screen))
        if not self._c or xcb.xcb_connection_has_error(self._c):
            raise XError("no connection to the X display %s" % display)
        it = xcb.xcb_setup_roots_iterator(xcb.xcb_get_setup(self._c))
        for _ in range(screen.value):
            xcb.xcb_screen_next(ctypes.byref(it))
        self.root = ctypes.c_uint32.from_address(it.data).value  # xcb_screen_t starts with its root
        self._lock = threading.Lock()
        self._atoms = {}
        self._atom_names = {}
        self._xlib = None  # (libX11, Display*) once a COMPOUND_TEXT title needs Xlib's reading

    def close(self):
        with self._lock:
            if self._c:
                _library()[0].xcb_disconnect(self._c)
                self._c = None
            if self._xlib is not None:
                self._xlib[0].XCloseDisplay(self._xlib[1])
                self._xlib = None

    # --- requests and replies ------------------------------------------------------------
    def _reply(self, name, cookie, kind):
        """The reply to a request sent, as a copy of its fixed part and the raw pointer for
        its variable part (the caller frees it with _free); None when it came back as an
        error."""
        xcb, libc = _library()
        error = ctypes.c_void_p()
        p = getattr(xcb, name + "_reply")(self._c, cookie, ctypes.byref(error))
        if error.value:
            libc.free(error)
        if not p:
            if xcb.xcb_connection_has_error(self._c):
                raise XError("the connection to the X display %s broke" % self.display)
            return None, None
        return kind.from_address(p), p

    @staticmethod
    def _free(p):
        if p:
            _library()[1].free(ctypes.c_void_p(p))

    def _send(self, name, *args):
        if not self._c:
            raise XError("the connection to the X display %s is closed" % self.display)
        return getattr(_library()[0], name)(self._c, *args)

    def atom(self, name):
        """The atom of a name the server already knows, or 0 (a property nobody set)."""
        if name not in self._atoms:
            data = name.encode()
            reply, p = self._reply("xcb_intern_atom", self._send("xcb_intern_atom", 1, len(data), data), _AtomReply)
            value = reply.atom if reply else 0
            self._free(p)
            if value:
                self._atoms[name] = value
            return value
        return self._atoms[name]

    def _atom_name(self, atom):
        if atom not in self._atom_names:
            xcb = _library()[0]
            reply, p = self._reply("xcb_get_atom_name", self._send("xcb_get_atom_name", atom), _AtomNameReply)
            if reply is None:
                return ""
            self._atom_names[atom] = ctypes.string_at(xcb.xcb_get_atom_name_name(p), reply.name_len).decode(
                errors="replace")
            self._free(p)
        return self._atom_names[atom]

    def _property_request(self, window, atom, length=4096):
        return self._send("xcb_get_property", 0, window, atom, self.ANY_PROPERTY_TYPE, 0, length)

    def _property_reply(self, cookie):
        """(type atom, format, value bytes), or None when the window is gone or the
        property not set."""
        xcb = _library()[0]
        reply, p = self._reply("xcb_get_property", cookie, _PropertyReply)
        if reply is None:
            return None
        try:
            if reply.type == 0:
                return None
            n = xcb.xcb_get_property_value_length(p)
            return reply.type, reply.format, ctypes.string_at(xcb.xcb_get_property_value(p), n)
        finally:
            self._free(p)

    # --- questions --------------------------------------------------------------------------
    def search(self, name=None, klass=None):
        """The windows whose title (WM_NAME) or class (WM_CLASS's second string) the regular
        expression matches anywhere, case-insensitively (a window without the text counts
        as one with an empty text), in the order `xdotool search` gives them: the root,
        then each window's matching children (bottom to top) before the children's own;
        only windows shown (`--onlyvisible`)."""
        pattern = re.compile(name if name is not None else klass, re.IGNORECASE)
        atom = self.atom("WM_NAME" if name is not None else "WM_CLASS")
        xcb = _library()[0]
        children, matches = {}, set()
        with self._lock:
            # The tree a level at a time, each level's questions sent together. A window
            # that is not shown has no child shown (viewable means every ancestor mapped):
            # neither its text nor its children are asked for.
            level, depth = [self.root], 0
            while level and depth < self.MAX_DEPTH:
                depth += 1
                asks = [(w, self._send("xcb_get_window_attributes", w)) for w in level]
                shown = []
                for w, cookie in asks:
                    reply, p = self._reply("xcb_get_window_attributes", cookie, _AttributesReply)
                    if reply is not None and reply.map_state == self.IS_VIEWABLE:
                        shown.append(w)
                    self._free(p)
                asks = [(w, self._property_request(w, atom, 1024), self._send("xcb_query_tree", w)) for w in shown]
                level = []
                for w, text, tree in asks:
                    prop = self._property_reply(text)
                    if prop is None:
                        value = ""
                    elif name is not None:
                        value = self._decode_name(prop)
                    else:
                        parts = prop[2].split(b"\0")
                        value = parts[1].decode("utf-8", errors="replace") if len(parts) > 1 else ""
                    if pattern.search(value):
                        matches.add(w)
                    reply, p = self._reply("xcb_query_tree", tree, _TreeReply)
                    if reply is None:
                        continue  # gone meanwhile
                    ids = xcb.xcb_query_tree_children(p)
                    children[w] = [ids[i] for i in range(xcb.xcb_query_tree_children_length(p))]
                    self._free(p)
                    level.extend(children[w])
        found = [self.root] if self.root in matches else []

        def below(window):
            kids = children.get(window, [])
            found.extend(w for w in kids if w in matches)
            for w in kids:
                below(w)
        below(self.root)
        return found

    def _decode_name(self, prop):
        kind, _, value = prop
        value = value.split(b"\0")[0]
        if kind == self.atom("STRING"):
            return value.decode("latin-1")
        if kind == self.atom("COMPOUND_TEXT"):
            return self._compound_text(kind, value)
        return value.decode("utf-8", errors="replace")

    def _compound_text(self, kind, value):
        """A COMPOUND_TEXT title (a toolkit's WM_NAME with a character outside Latin-1) in
        the locale's text, as xdotool reads it: by Xlib's own conversion, over a display
        of Xlib's opened for that alone."""
        if self._xlib is None:
            x11 = ctypes.CDLL("libX11.so.6")
            x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
            x11.XOpenDisplay.restype = ctypes.c_void_p
            x11.XmbTextPropertyToTextList.argtypes = [ctypes.c_void_p, ctypes.POINTER(_TextProperty),
                                                      ctypes.POINTER(ctypes.POINTER(ctypes.c_char_p)),
                                                      ctypes.POINTER(ctypes.c_int)]
            x11.XFreeStringList.argtypes = [ctypes.POINTER(ctypes.c_char_p)]
            x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
            display = x11.XOpenDisplay(self.display.encode())
            if not display:
                raise XError("no Xlib connection to the X display %s" % self.display)
            self._xlib = (x11, display)
        x11, display = self._xlib
        buffer = ctypes.create_string_buffer(value, len(value))
        text = _TextProperty(ctypes.cast(buffer, ctypes.c_void_p), kind, 8, len(value))
        strings, count = ctypes.POINTER(ctypes.c_char_p)(), ctypes.c_int()
        if x11.XmbTextPropertyToTextList(display, ctypes.byref(text), ctypes.byref(strings), ctypes.byref(count)) < 0 \
                or not strings:
            return value.decode("latin-1")
        try:
            return "".join(strings[i].decode("utf-8", errors="replace") for i in range(count.value))
        finally:
            x11.XFreeStringList(strings)

    def title(self, window):
        """The window's title as xdotool getwindowname gives it: _NET_WM_NAME, else WM_NAME;
        "" for a window without one or gone."""
        with self._lock:
            net = self.atom("_NET_WM_NAME")
            asks = [self._property_request(window, a) for a in (net, self.atom("WM_NAME")) if a]
            props = [self._property_reply(c) for c in asks]
        for prop in props:
            if prop is not None:
                return self._decode_name(prop)
        return ""

    def property_text(self, window, name):
        """A text property of a window (WM_NAME, say), or None when unset or the window is gone."""
        atom = self.atom(name)
        if not atom:
            return None
        with self._lock:
            prop = self._property_reply(self._property_request(window, atom))
        return None if prop is None else self._decode_name(prop)

    def property_atoms(self, window, name):
        """The names of the atoms an ATOM property lists (_NET_WM_WINDOW_TYPE, say)."""
        values = self.property_windows(window, name)
        with self._lock:
            return [self._atom_name(a) for a in values]

    def property_windows(self, window, name):
        """The 32-bit values a list property holds in order: the windows of a WINDOW one
        (_NET_CLIENT_LIST, _NET_ACTIVE_WINDOW), the atoms of an ATOM one."""
        atom = self.atom(name)
        if not atom:
            return []
        with self._lock:
            prop = self._property_reply(self._property_request(window, atom, 1 << 16))
        if prop is None or prop[1] != 32:
            return []
        # Sent in this client's byte order.
        values = array.array("I", prop[2][:len(prop[2]) // 4 * 4])
        return list(values)

    def active_window(self):
        """The window the window manager names active (_NET_ACTIVE_WINDOW), or None."""
        found = self.property_windows(self.root, "_NET_ACTIVE_WINDOW")
        return found[0] if found and found[0] else None

    def geometry(self, window):
        """(x, y, width, height) of the window's inside on the screen, as xwininfo's
        "Absolute upper-left" and size give it; XError when the window is gone."""
        with self._lock:
            reply, p = self._reply("xcb_get_geometry", self._send("xcb_get_geometry", window), _GeometryReply)
            if reply is None:
                raise XError("no window %d" % window)
            width, height, border = reply.width, reply.height, reply.border_width
            self._free(p)
            reply, p = self._reply("xcb_translate_coordinates",
                                   self._send("xcb_translate_coordinates", window, self.root, -border, -border),
                                   _TranslateReply)
            if reply is None:
                raise XError("no window %d" % window)
            x, y = reply.dst_x, reply.dst_y
            self._free(p)
        return x, y, width, height

    def pointer_free(self):
        """Whether no client holds the pointer: a grab of this connection's own succeeds
        (and is let go at once). While the window manager holds a press it took on a
        window (to focus and raise it before it lets the press go on to the program), the
        pointer is grabbed, and keys sent meanwhile reach the program before the click."""
        with self._lock:
            # GrabModeAsync for both; no confinement, cursor or time (CurrentTime).
            reply, p = self._reply("xcb_grab_pointer",
                                   self._send("xcb_grab_pointer", 0, self.root, 0, 1, 1, 0, 0, 0), _GrabReply)
            free = reply is not None and reply.status == 0
            self._free(p)
            if free:
                self._send("xcb_ungrab_pointer", 0)
                _library()[0].xcb_flush(self._c)
        return free

    def under_pointer(self):
        """The windows under the pointer, from the root's child (a window manager's frame)
        down to the deepest one."""
        found, window = [], self.root
        with self._lock:
            while window and len(found) < self.MAX_DEPTH:
                reply, p = self._reply("xcb_query_pointer", self._send("xcb_query_pointer", window), _PointerReply)
                if reply is None:
                    break
                window = reply.child
                self._free(p)
                if window:
                    found.append(window)
        return found

    def pointer(self):
        """(x, y) of the pointer on the screen."""
        with self._lock:
            reply, p = self._reply("xcb_query_pointer", self._send("xcb_query_pointer", self.root), _PointerReply)
            if reply is None:
                return None
            at = (reply.root_x, reply.root_y)
            self._free(p)
        return at
