"""A stand-in drop target, as any other program is one: a small GTK window titled "Drop
Target", kept above the others, that takes drops of "text/uri-list" and writes the URIs it
received, one a line, to OUT (whole, through a rename), and the number of the drag's
motions over it it has answered to OUT.motions. Usage: drop_target.py OUT."""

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

    # GTK answers each motion (XdndStatus) before this signal; a source sends the next
    # motion only once it has the answer to the last, so a second motion counted here says
    # the source knows the drop would be taken.
    motions = [0]

    def motion(_widget, _context, _x, _y, _time):
        motions[0] += 1
        with open(out + ".motions.part", "w") as f:
            f.write("%d\n" % motions[0])
        os.replace(out + ".motions.part", out + ".motions")
        return False

    window.connect("drag-motion", motion)
    window.connect("drag-data-received", received)
    window.connect("destroy", Gtk.main_quit)
    window.show_all()
    Gtk.main()


if __name__ == "__main__":
    main(sys.argv[1])
