"""Open > Metadata's "IPTC of the resource fork wins", judged by what a saved copy holds: a
JPEG whose data carries an IPTC caption (ExifTool writes it) and whose "._" companion (an
AppleDouble file, the resource fork's place on this system) holds an 'ANPA' resource with
another caption and a headline. With "Look for IPTC in the resource fork" on and the
switch off, the photo opens with the caption of its data and the headline the resource
adds; with the switch turned on too, the resource's caption replaces it. Both switches
are turned through the real Preferences window's search; ExifTool reads each copy."""

import json
import os
import re
import struct
import subprocess

from journey import Session, is_checked, main, open_through_file_menu, require_tools, save_as, stored_preference, \
    wait_until
from preferences_sections_journey import PAGES, find_switch, open_preferences, quit_program

DATA_CAPTION, FORK_CAPTION, FORK_HEADLINE = "Caption of the data", "Caption of the fork", "Headline of the fork"


def iim(record, dataset, value):
    data = value.encode()
    return struct.pack(">BBBH", 0x1C, record, dataset, len(data)) + data


def resource_fork(kind, ident, data):
    """A resource fork holding one resource: its header, the data area (a length before
    the bytes) and the map with one type and one reference (no name)."""
    area = struct.pack(">I", len(data)) + data
    type_list = struct.pack(">H", 0) + kind + struct.pack(">HH", 0, 2 + 8)
    reference = struct.pack(">hHI4x", ident, 0xFFFF, 0)
    resource_map = bytes(24) + struct.pack(">HH", 28, 28 + len(type_list) + len(reference)) + type_list + reference
    header = struct.pack(">IIII", 256, 256 + len(area), len(area), len(resource_map))
    return header + bytes(256 - len(header)) + area + resource_map


def apple_double(fork):
    """An AppleDouble file of version 2 with one entry: the resource fork (ID 2)."""
    return struct.pack(">II16xH", 0x00051607, 0x00020000, 1) + struct.pack(">III", 2, 26 + 12, len(fork)) + fork


def make_photo(path):
    from PIL import Image
    Image.new("RGB", (64, 48), (60, 120, 180)).save(path, quality=92)
    subprocess.run(["exiftool", "-q", "-overwrite_original", "-IPTC:Caption-Abstract=" + DATA_CAPTION, path],
                   check=True)
    fork = resource_fork(b"ANPA", 128, iim(2, 120, FORK_CAPTION) + iim(2, 105, FORK_HEADLINE))
    with open(os.path.join(os.path.dirname(path), "._" + os.path.basename(path)), "wb") as f:
        f.write(apple_double(fork))


def iptc_of(path):
    out = subprocess.run(["exiftool", "-j", "-IPTC:Caption-Abstract", "-IPTC:Headline", path], capture_output=True,
                         text=True, check=True).stdout
    found = json.loads(out)[0]
    return found.get("Caption-Abstract"), found.get("Headline")


def turn_on(s, win, *switches):
    open_preferences(s, win)
    for title in switches:
        switch = find_switch(s, title)
        if not is_checked(switch):
            s.press(switch)
        wait_until(lambda: is_checked(switch), 10, "%r turned on" % title)
    s.press(s.wait_control(PAGES, name="OK", role="push button"))
    s.wait_no_window(PAGES)


def opened_copy(s, win, name):
    """Opens the photo `name` through File > Open… of the window and answers its window and
    what ExifTool reads of its JPEG copy: the caption and the headline."""
    photo = os.path.join(s.work, name + ".jpg")
    make_photo(photo)
    assert iptc_of(photo) == (DATA_CAPTION, None), "the photo made holds %s" % (iptc_of(photo),)
    shown = open_through_file_menu(s, win, photo, r"^%s\.jpg" % re.escape(name))
    return shown, iptc_of(save_as(s, shown, name + "-copy.jpg"))


def journey():
    require_tools("exiftool")
    with Session(accessibility=True) as s:
        app = s.launch()
        win = s.wait_window("^Ordalith$")
        turn_on(s, win, "Look for IPTC in the resource fork")
        wait_until(lambda: stored_preference(s, "ODCheckAnpaResource") == 1, 30, "the resource fork looked in")
        # (The start window gives way to the first document's.)
        win, found = opened_copy(s, win, "kept")
        assert found == (DATA_CAPTION, FORK_HEADLINE), "with IPTC looked for in the resource fork and \"IPTC of " \
            "the resource fork wins\" off, the copy holds the caption and headline %s, not the data's caption and " \
            "the fork's headline %s" % (found, (DATA_CAPTION, FORK_HEADLINE))

        turn_on(s, win, "IPTC of the resource fork wins")
        wait_until(lambda: stored_preference(s, "iptc resource overwrite") in (True, 1), 30, "the switch stored on")
        win, found = opened_copy(s, win, "won")
        assert found[0] == FORK_CAPTION, "with \"IPTC of the resource fork wins\" on, the copy's caption is %r, " \
            "not the resource fork's %r" % (found[0], FORK_CAPTION)
        quit_program(s, win, app)
        print("the data's caption kept with the switch off, the resource fork's taken with it on")


if __name__ == "__main__":
    main(journey)
