"""Open > Movies' "16-bit FLI frames:" set to "5-6-5, Low Byte First" in the real
Preferences window (found through its search) and OK: a 16-bit FLIC written here, whose
pixels read as 5-5-5 or as 5-6-5 high byte first give other colours, then opens through
File > Open with its colours read as 5-6-5, low byte first. The file does not say how its
pixels are laid out, so the reader first shows a note naming the file and the pane that
sets the layout; the note is answered by its OK. Save As writes the picture as PNG and
Pillow reads it; numpy decodes the file's pixel bytes each way to judge it."""

import os
import re
import struct

import numpy
from PIL import Image

from journey import Session, fill_folder_panel, main, save_as, stored_preference, wait_until
from preferences_sections_journey import (PAGES, change_setting, find_setting, launch_over_plain_picture,
                                          open_preferences, quit_program)

LABEL = "16-bit FLI frames:"
# Two rows of four 16-bit pixels, each read as 5-5-5 or 5-6-5 high byte first at least
# 60 levels away from its 5-6-5 low-byte-first colour in some channel.
PIXELS = [[0x8000, 0x0400, 0x4210, 0x7C1F], [0x03FF, 0xA554, 0x5AAB, 0xC618]]
NOTE = r'The FLH file "colours\.flh" can contain the colors in three different modes\..*open/movie.*'


def write_flh(path, rows):
    """A FLIC of 16-bit pixels (magic AF44) of one frame holding one high-colour run chunk
    (type 25): each row a skipped count byte, then one packet copying the whole row."""
    height, width = len(rows), len(rows[0])
    run = b"".join(struct.pack("<Bb", 0, -width) + struct.pack("<%dH" % width, *row) for row in rows)
    chunk = struct.pack("<IH", 6 + len(run), 25) + run
    frame = struct.pack("<IHH", 16 + len(chunk), 0xF1FA, 1).ljust(16, b"\0") + chunk
    head = struct.pack("<IHHHHHHI", 128 + len(frame), 0xAF44, 0, width, height, 16, 0, 100).ljust(128, b"\0")
    with open(path, "wb") as f:
        f.write(head + frame)


def widen(v, bits):
    return v << (8 - bits) | v >> (2 * bits - 8)


def decoded(rows, layout):
    """The pixels' colours, each level widened to 8 bits by repeating its top bits."""
    v = numpy.array(rows, numpy.uint32)
    if layout == "5-6-5 high byte first":
        v = (v & 0xFF) << 8 | v >> 8
    if layout == "5-5-5":
        r, g, b = widen(v >> 10 & 31, 5), widen(v >> 5 & 31, 5), widen(v & 31, 5)
    else:
        r, g, b = widen(v >> 11, 5), widen(v >> 5 & 63, 6), widen(v & 31, 5)
    return numpy.stack([r, g, b], axis=-1).astype(int)


def journey():
    readings = {layout: decoded(PIXELS, layout) for layout in ("5-6-5", "5-5-5", "5-6-5 high byte first")}
    for layout in ("5-5-5", "5-6-5 high byte first"):
        assert (numpy.abs(readings[layout] - readings["5-6-5"]).max(axis=-1) >= 60).all(), layout
    with Session(accessibility=True) as s:
        movie = os.path.join(s.work, "colours.flh")
        write_flh(movie, PIXELS)
        app, win = launch_over_plain_picture(s, (64, 48))

        open_preferences(s, win)
        menu = find_setting(s, "menu", LABEL)
        assert menu.get_name() == "5-5-5, Low Byte First", "%r shows %r, not its factory item" % (
            LABEL, menu.get_name())
        change_setting(s, "menu", menu, "5-6-5, Low Byte First", keys=("Down",))
        s.press(s.wait_control(PAGES, name="OK", role="push button"))
        s.wait_no_window(PAGES)
        wait_until(lambda: stored_preference(s, "open flh encoding") == 1, 30, "the 5-6-5 layout stored")

        s.activate(win)
        s.menu(win, "File", "Open\u2026")
        fill_folder_panel(s, s.wait_window("^Open$"), "^Open$", movie)
        # The note is a modal window of the reader's, shown before the picture's.
        note = s.wait_control(None, name=NOTE, role="label", timeout=30)
        assert not s.windows(r"^colours\.flh"), "the picture opened before its note was answered"
        while note.get_parent().get_role_name() != "application":
            note = note.get_parent()
        s.press(s.wait_control("^%s$" % re.escape(note.get_name() or ""), name="OK", role="push button"))
        film = s.wait_window(r"^colours\.flh", timeout=30)

        with Image.open(save_as(s, film, "colours.png")) as saved:
            got = numpy.asarray(saved.convert("RGB")).astype(int)
        assert got.shape == readings["5-6-5"].shape, "the picture is %s, not %s" % (
            got.shape[:2], readings["5-6-5"].shape[:2])
        # The reader keeps five bits of green: within 4 levels of the six-bit reading.
        away = {layout: int(numpy.abs(got - reading).max()) for layout, reading in readings.items()}
        nearest = min(away, key=away.get)
        assert away["5-6-5"] <= 4, "with %r the FLIC's colours are read as %s, not 5-6-5 low byte first " \
            "(%s; expected %s; levels away from each reading: %s)" % (
                "5-6-5, Low Byte First", nearest, got.tolist(), readings["5-6-5"].tolist(), away)
        quit_program(s, film, app)
        print("the FLIC's 8 pixels read as 5-6-5, low byte first (%d levels away at most; 5-5-5 would be %d)" % (
            away["5-6-5"], away["5-5-5"]))


if __name__ == "__main__":
    main(journey)
