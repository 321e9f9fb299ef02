"""A program hands a picture over for editing on the session bus (OpenForEditing with a
token): the picture opens in its window, and after each save of it that program, and no
other, gets the signal FileModified: the file's URI and the new file's URI after Save As,
the URI alone after Save. A bystander on the bus that subscribes to the signal hears
none of them (it is sent to the program that asked, not broadcast)."""

import os
import urllib.parse

from journey import Session, main, require_tools, save_as, wait_until

SERVICE = "com.quenbright.ordalith9"
PATH = "/com/quenbright/ordalith9"


def journey():
    require_tools("gdbus")
    import gi
    gi.require_version("Gio", "2.0")
    from gi.repository import Gio, GLib
    from PIL import Image
    with Session(accessibility=True) as s:
        picture = os.path.join(s.work, "edited.png")
        Image.new("RGB", (64, 48), (200, 40, 40)).save(picture)
        s.launch()
        s.wait_window("^Ordalith$")

        def connection():
            return Gio.DBusConnection.new_for_address_sync(
                s.bus_address, Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT |
                Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)
        editor, bystander = connection(), connection()
        heard = {"editor": [], "bystander": []}
        for who, bus in (("editor", editor), ("bystander", bystander)):
            bus.signal_subscribe(None, SERVICE, "FileModified", PATH, None, Gio.DBusSignalFlags.NONE,
                                 lambda _c, _s, _p, _i, _n, args, who=who: heard[who].append(tuple(args)))
        def pump():
            context = GLib.MainContext.default()
            while context.iteration(False):
                pass

        def on_bus():
            answer = editor.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                      "NameHasOwner", GLib.Variant("(s)", (SERVICE,)), GLib.VariantType("(b)"),
                                      Gio.DBusCallFlags.NONE, -1, None)
            return answer.unpack()[0]
        wait_until(on_bus, 60, "ordalith on the session bus")
        answer = editor.call_sync(SERVICE, PATH, SERVICE, "OpenForEditing", GLib.Variant("(ss)", (picture, "job-1")),
                                  GLib.VariantType("(ns)"), Gio.DBusCallFlags.NONE, 30000, None).unpack()
        assert answer == (0, ""), answer
        win = s.wait_window(r"^edited\.png")
        uri = "file://" + urllib.parse.quote(picture)

        def heard_count(n):
            def check():
                pump()
                return len(heard["editor"]) >= n
            return check

        # Save As: the old file's URI and the new one's.
        moved = save_as(s, win, "moved.png")
        wait_until(heard_count(1), 60, "the signal after Save As")
        assert heard["editor"][0] == (uri, "file://" + urllib.parse.quote(moved)), heard["editor"]

        # Save: the URI of the file the document now stands for, alone (a change first:
        # an unchanged document's Save writes nothing).
        s.menu(win, "Adjust", "Invert")
        s.key(win, "ctrl+s")
        wait_until(heard_count(2), 60, "the signal after the save")
        assert heard["editor"][1] == ("file://" + urllib.parse.quote(moved), ""), heard["editor"]
        pump()
        assert len(heard["editor"]) == 2, "more signals than saves: %s" % heard["editor"]
        assert not heard["bystander"], "another program heard the signal: %s" % heard["bystander"]


if __name__ == "__main__":
    main(journey)
