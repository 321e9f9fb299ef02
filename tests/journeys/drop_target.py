"""A stand-in drop target, as any other program is one: a small GTK window titled "Drop
Target", kept above the others, that takes drops of "text/uri-list" and writes the URIs it
received, one a line, to OUT (whole, through a rename). Usage: drop_target.py OUT."""

import os
import sys

import gi

gi.require_version("Gtk", "3.0")
gi.require_version("Gdk", "3.0")
from gi.repository import Gdk, Gtk  # noqa: E402


def main(out):
    window = Gtk.Window(title="Drop Target")
    window.set_default_size(220, 220)
    window.set_keep_above(True)
    window.add(Gtk.Label(label="Drop here"))
    window.drag_dest_set(Gtk.DestDefaults.ALL, [Gtk.TargetEntry.new("text/uri-list", 0, 0)], Gdk.DragAction.COPY)

    def received(_widget, _context, _x, _y, data, _info, _time):
        with open(out + ".part", "w") as f:
            f.write("".join(uri + "\n" for uri in data.get_uris()))
        os.replace(out + ".part", out)

    window.connect("drag-data-received", received)
    window.connect("destroy", Gtk.main_quit)
    window.show_all()
    Gtk.main()


if __name__ == "__main__":
    main(sys.argv[1])
