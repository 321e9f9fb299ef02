"""The Open page's format panes change what their readers do. In the real Preferences
window, the Multi-page pane (found through the window's search) set to "The Last Page"
and OK: a TIFF file of three pages of different sizes then opens as its last page alone
(Save As PNG writes it; Pillow reads its size and colour). Photo Raw: a brightness of
70000 typed shows 65536 once the field is left, plistlib reads 65536.0 from the
preferences file after OK, and the relaunched program's window shows it again. WMF: a
resolution of 5000 typed shows 1200, and Cancel leaves the stored one. GEM Metafile: font
number 5 given a family and "Save Table…" write a 512-byte table file whose entry 5
(struct, little-endian) is the reference OK stores the family under in the preferences'
"GEMFontFamilies"."""

import errno
import os
import plistlib
import struct

from PIL import Image

from journey import Session, labelled, main, save_as, stored_preferences, text, type_into, wait_until
from preferences_sections_journey import PAGES, change_setting, find_setting, open_preferences, plist_path

PAGES_SIZES = [((40, 30), (200, 30, 30)), ((50, 20), (30, 200, 30)), ((24, 64), (30, 30, 200))]
KIND = "Files of several pages open:"
BRIGHTNESS = "Development brightness:"
WMF_RESOLUTION = "Metafile resolution (dpi):"
FONT_NUMBER = "GEM font number:"
FONT = "Font of the number:"
# A family whose name has no space (a space opens the menu) and no other family begins with.
FAMILY = "P052"


def shown_number(text):
    return (text or "").replace(",", "")


def family_of(name):
    """A family's name without the foundry a menu adds where two foundries share it."""
    return (name or "").split(" [")[0]


def journey():
    with Session(accessibility=True) as s:
        source = os.path.join(s.work, "pages.tif")
        frames = [Image.new("RGB", size, colour) for size, colour in PAGES_SIZES]
        frames[0].save(source, save_all=True, append_images=frames[1:], compression="raw")
        picture = os.path.join(s.work, "plain.png")
        Image.new("RGB", (32, 24), (90, 90, 90)).save(picture)
        app = s.launch(picture)
        win = s.wait_window(r"plain\.png")

        open_preferences(s, win)
        kind = find_setting(s, "menu", KIND)
        assert kind.get_name() == "Every Page in Turn", kind.get_name()
        change_setting(s, "menu", kind, "The Last Page", keys=("Down", "Down", "Down"))
        brightness = find_setting(s, "field", BRIGHTNESS)
        type_into(s, s.wait_window(PAGES), brightness, "70000")
        wait_until(lambda: shown_number(text(brightness)) == "65536.00", 10, "the brightness to show 65536")
        s.press(s.wait_control(PAGES, name="OK", role="push button"))
        s.wait_no_window(PAGES)

        def file_values():
            with open(plist_path(s), "rb") as f:
                values = plistlib.load(f)
            return values.get("ODImportPhotoRawBrightness"), values.get("open tiff multipage kind")
        wait_until(lambda: file_values() == (65536.0, 3), 30, "brightness 65536.0 and the last page stored")
        s.key(win, "ctrl+q")
        assert s.wait_exit(app) == 0, "the program did not end cleanly"

        # Relaunched on the TIFF file, the reader opens its last page alone.
        app = s.launch(source)
        win = s.wait_window(r"^pages\.tif", timeout=120)
        written = save_as(s, win, "last.png")
        with Image.open(written) as saved:
            rgb = saved.convert("RGB")
            assert saved.size == PAGES_SIZES[2][0], "opened as %s, not as the last page" % (saved.size,)
            assert rgb.getpixel((5, 5)) == PAGES_SIZES[2][1], rgb.getpixel((5, 5))

        # The window shows the stored brightness again; a metafile resolution typed and
        # Cancel leave the stored one.
        open_preferences(s, win)
        brightness = find_setting(s, "field", BRIGHTNESS)
        assert shown_number(text(brightness)) == "65536.00", text(brightness)
        before = stored_preferences(s).get("ODWMFResolution")
        resolution = find_setting(s, "field", WMF_RESOLUTION)
        type_into(s, s.wait_window(PAGES), resolution, "5000")
        wait_until(lambda: shown_number(text(resolution)) == "1200.00", 10, "the resolution to show 1200")
        s.press(s.wait_control(PAGES, name="Cancel", role="push button"))
        s.wait_no_window(PAGES)
        assert stored_preferences(s).get("ODWMFResolution") == before, stored_preferences(s).get("ODWMFResolution")

        # GEM Metafile: font number 5 gets a family, and the table goes to a file.
        open_preferences(s, win)
        prefs = s.wait_window(PAGES)
        number = find_setting(s, "field", FONT_NUMBER)
        type_into(s, prefs, number, "5")
        wait_until(lambda: text(number) == "5", 10, "the font number 5")
        # The field left with Tab, the font menu has the focus: the family's name typed
        # picks it.
        font = labelled(s, PAGES, FONT, "combo box")
        s.type(prefs, FAMILY)
        wait_until(lambda: family_of(font.get_name()) == FAMILY, 10, "the family chosen")
        table = os.path.join(s.work, "fonts.gemtable")
        s.press(s.wait_control(PAGES, name="^Save Table…$", role="push button"))
        panel = s.wait_window("^Save Table$")
        s.key(panel, "ctrl+a")
        s.type(panel, table)
        s.key(panel, "Return")
        wait_until(lambda: os.path.exists(table) and os.path.getsize(table) == 512 and not s.windows("^Save Table$"),
                   30, "the 512-byte table file")
        s.press(s.wait_control(PAGES, name="OK", role="push button"))
        s.wait_no_window(PAGES)
        with open(table, "rb") as f:
            entries = struct.unpack("<256h", f.read())
        assert entries[5] >= 1024, entries[:8]

        def family_stored():
            names = stored_preferences(s).get("GEMFontFamilies") or []
            return 0 <= entries[5] - 1024 < len(names) and names[entries[5] - 1024] == FAMILY
        wait_until(family_stored, 30, "%s stored for the reference %d" % (FAMILY, entries[5]))
        try:
            info = os.getxattr(table, "user.com.apple.FinderInfo")
            assert info[:8] == b"GEMX<<<<", info[:8]
        except OSError as e:
            if e.errno not in (errno.ENOTSUP, errno.ENODATA):
                raise
        s.key(win, "ctrl+q")
        assert s.wait_exit(app) == 0, "the program did not end cleanly"
        print("the last page alone opened, brightness 65536 stored and shown again, Cancel kept the resolution, "
              "the GEM font table saved with the family of number 5")


if __name__ == "__main__":
    main(journey)
