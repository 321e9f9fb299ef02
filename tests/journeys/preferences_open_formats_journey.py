"""The Open page's format panes change what their readers do. In the real Preferences
window, the Multi-page pane (found through the window's search) set to "The Last Page",
the TIFF pane's "Invert when opening" turned on and OK: a TIFF file of three pages of
different sizes then opens as its last page alone, its grey inverted (Save As PNG writes
it; Pillow reads its size and grey). The BMP pane's 16-bit pixels set to "Always 5-6-5":
a bitmap of 16-bit pixels without bit fields (written here; Pillow reads them as 5-5-5,
as the format gives them) opens with every pixel as numpy reads its bytes as 5-6-5. The
PDF pane's import dialog off and 300 dpi typed: a PDF of Pillow's opens at once, at
pdfinfo's page size at 300 dpi. Open > General's "Remove an unused alpha channel" on: an
opaque RGBA picture of Pillow's opens as RGB (Pillow reads the saved copy). Photo Raw: a brightness of 70000 typed shows 65536 once the
field is left, and a WPG resolution of 300 typed; plistlib reads them and the others from
the preferences file after OK, and the relaunched program's window shows them again. WMF: a
resolution of 5000 typed shows 1200, and Cancel leaves the stored one. GEM Metafile: font
number 5 given a family and "Save Table…" write a 512-byte table file whose entry 5
(struct, little-endian) is the reference OK stores the family under in the preferences'
"GEMFontFamilies"."""

import errno
import os
import plistlib
import re
import struct
import subprocess

import numpy
from PIL import Image

from journey import (Session, full_size, is_checked, labelled, main, require_tools, save_as, stored_preferences, text,
                     type_into, wait_until)
from preferences_sections_journey import (PAGES, change_setting, find_setting, launch_over_plain_picture, open_preferences,
                                          plist_path)

PAGES_SIZES = [((40, 30), (200, 30, 30)), ((50, 20), (30, 200, 30)), ((24, 64), 70)]
KIND = "Files of several pages open:"
INVERT = "Invert when opening"
BMP_LAYOUT = "15 and 16-bit pixels:"
WPG_RESOLUTION = "WPG resolution (dpi):"
PDF_DIALOG = "Show the import dialog for every PDF"
PDF_RESOLUTION = "PDF resolution (dpi):"
UNUSED_ALPHA = "Remove an unused alpha channel"
BRIGHTNESS = "Development brightness:"
WMF_RESOLUTION = "Metafile resolution (dpi):"
FONT_NUMBER = "GEM font number:"
FONT = "Font of the number:"
# What OK stores for the settings changed first.
STORED = {"ODImportPhotoRawBrightness": 65536.0, "open tiff multipage kind": 3, "ODTIFFInvertUponOpening": True,
          "open bmp 1516 bit": 2, "ODWPGImportResolution": 300,
          "ODPDFImportShowDialog": False, "ODPDFImportResolution": 300.0, "open remove unused alpha channel": 1}
# A family whose name has no space (a space opens the menu) and no other family begins with.
FAMILY = "P052"


def shown_number(text):
    return (text or "").replace(",", "")


def family_of(name):
    """A family's name without the foundry a menu adds where two foundries share it."""
    return (name or "").split(" [")[0]


def bitmap_as_565(path):
    """The pixels of a bottom-up bitmap of 16-bit pixels read as 5-6-5 whatever its header
    says, each level widened to 8 bits by repeating its top bits."""
    with open(path, "rb") as f:
        data = f.read()
    offset, = struct.unpack_from("<I", data, 10)
    width, height, _, bits = struct.unpack_from("<iiHH", data, 18)
    assert bits == 16 and height > 0, (bits, height)
    stride = (width * 2 + 3) // 4 * 4
    rows = numpy.frombuffer(data, numpy.uint8, stride * height, offset).reshape(height, stride)[::-1, :width * 2]
    v = rows.copy().view("<u2").astype(numpy.uint32)
    r, g, b = v >> 11, (v >> 5) & 63, v & 31
    return numpy.stack([r << 3 | r >> 2, g << 2 | g >> 4, b << 3 | b >> 2], axis=-1).astype(numpy.uint8)


def plain_bitmap(s):
    """A bitmap of 16-bit pixels without bit fields (whose pixels the format gives as
    5-5-5), written here from a picture with a marked corner and a ramp in each channel;
    Pillow reads it as the format says. Answers its path and Pillow's reading."""
    width, height = (3000, 2000) if full_size() else (300, 200)
    x = numpy.arange(width, dtype=numpy.uint32)[None, :].repeat(height, 0)
    y = numpy.arange(height, dtype=numpy.uint32)[:, None].repeat(width, 1)
    levels = numpy.stack([x * 31 // width, y * 31 // height, (x + y) % 32], axis=-1)
    levels[:height // 5, :width // 5] = (30, 29, 3)
    v = (levels[..., 0] << 10 | levels[..., 1] << 5 | levels[..., 2]).astype("<u2")
    stride = (width * 2 + 3) // 4 * 4
    rows = numpy.zeros((height, stride), numpy.uint8)
    rows[:, :width * 2] = v.view(numpy.uint8).reshape(height, width * 2)
    pixels = rows[::-1].tobytes()
    header = struct.pack("<2sIHHI", b"BM", 54 + len(pixels), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 16, 0, len(pixels), 2835, 2835, 0, 0)
    bitmap = os.path.join(s.work, "deep.bmp")
    with open(bitmap, "wb") as f:
        f.write(header + info + pixels)
    with Image.open(bitmap) as im:
        return bitmap, numpy.asarray(im.convert("RGB")).astype(int)


def open_and_save(s, path, name, note=None):
    """The program launched on the file (the reader's note answered when its text is
    given), its window saved as name and the program quit. The path saved to."""
    app = s.launch(path)
    if note:
        s.wait_control(None, name=note, timeout=120)
        s.press(s.wait_control(None, name="OK", role="push button"))
    win = s.wait_window("^" + re.escape(os.path.basename(path)), timeout=120)
    written = save_as(s, win, name)
    s.key(win, "ctrl+q")
    assert s.wait_exit(app) == 0, "the program did not end cleanly"
    return written


def journey():
    require_tools("pdfinfo")
    with Session(accessibility=True) as s:
        source = os.path.join(s.work, "pages.tif")
        # The last page is grey: the inversion on opening applies to 8-bit pixels.
        frames = [Image.new("L" if isinstance(colour, int) else "RGB", size, colour) for size, colour in PAGES_SIZES]
        frames[0].save(source, save_all=True, append_images=frames[1:], compression="raw")
        app, win = launch_over_plain_picture(s)

        open_preferences(s, win)
        kind = find_setting(s, "menu", KIND)
        assert kind.get_name() == "Every Page in Turn", kind.get_name()
        change_setting(s, "menu", kind, "The Last Page", keys=("Down", "Down", "Down"))
        invert = find_setting(s, "switch", INVERT)
        assert not is_checked(invert), "the TIFF pane inverts before it was told to"
        change_setting(s, "switch", invert, True)
        layout = find_setting(s, "menu", BMP_LAYOUT)
        assert layout.get_name() == "As the File's Header Says", layout.get_name()
        change_setting(s, "menu", layout, "Always 5-6-5", keys=("Down", "Down"))
        wpg = find_setting(s, "field", WPG_RESOLUTION)
        assert text(wpg) == "72", text(wpg)
        type_into(s, s.wait_window(PAGES), wpg, "300")
        wait_until(lambda: text(wpg) == "300", 10, "the WPG resolution to show 300")
        dialog = find_setting(s, "switch", PDF_DIALOG)
        assert is_checked(dialog), "the PDF import dialog is off before it was turned off"
        change_setting(s, "switch", dialog, False)
        unused = find_setting(s, "switch", UNUSED_ALPHA)
        assert not is_checked(unused), "an unused alpha channel is removed before it was asked"
        change_setting(s, "switch", unused, True)
        pdf_resolution = find_setting(s, "field", PDF_RESOLUTION)
        assert shown_number(text(pdf_resolution)) == "150.00", text(pdf_resolution)
        type_into(s, s.wait_window(PAGES), pdf_resolution, "300")
        wait_until(lambda: shown_number(text(pdf_resolution)) == "300.00", 10, "the PDF resolution to show 300")
        brightness = find_setting(s, "field", BRIGHTNESS)
        type_into(s, s.wait_window(PAGES), brightness, "70000")
        wait_until(lambda: shown_number(text(brightness)) == "65536.00", 10, "the brightness to show 65536")
        s.press(s.wait_control(PAGES, name="OK", role="push button"))
        s.wait_no_window(PAGES)

        def file_values():
            with open(plist_path(s), "rb") as f:
                values = plistlib.load(f)
            return {key: values.get(key) for key in STORED}
        try:
            wait_until(lambda: file_values() == STORED, 30, "every Open setting stored")
        except TimeoutError:
            print("stored:", file_values())
            raise
        s.key(win, "ctrl+q")
        assert s.wait_exit(app) == 0, "the program did not end cleanly"

        # Relaunched on the TIFF file, the reader opens its last page alone, inverted.
        app = s.launch(source)
        win = s.wait_window(r"^pages\.tif", timeout=120)
        written = save_as(s, win, "last.png")
        with Image.open(written) as saved:
            rgb = saved.convert("RGB")
            assert saved.size == PAGES_SIZES[2][0], "opened as %s, not as the last page" % (saved.size,)
            assert rgb.getpixel((5, 5)) == (255 - PAGES_SIZES[2][1],) * 3, "the grey page opened as %s, not inverted" % (
                rgb.getpixel((5, 5)),)

        # The window shows the stored brightness again; a metafile resolution typed and
        # Cancel leave the stored one.
        open_preferences(s, win)
        brightness = find_setting(s, "field", BRIGHTNESS)
        assert shown_number(text(brightness)) == "65536.00", text(brightness)
        assert find_setting(s, "menu", KIND).get_name() == "The Last Page", "the pages to open after the relaunch"
        assert is_checked(find_setting(s, "switch", INVERT)), "the TIFF inversion shows off after the relaunch"
        assert find_setting(s, "menu", BMP_LAYOUT).get_name() == "Always 5-6-5"
        assert text(find_setting(s, "field", WPG_RESOLUTION)) == "300", "the WPG resolution after the relaunch"
        assert not is_checked(find_setting(s, "switch", PDF_DIALOG)), "the PDF import dialog on after the relaunch"
        assert is_checked(find_setting(s, "switch", UNUSED_ALPHA)), "the unused alpha kept after the relaunch"
        assert shown_number(text(find_setting(s, "field", PDF_RESOLUTION))) == "300.00", "the PDF resolution"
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

        # A bitmap of 16-bit pixels without bit fields opens as 5-6-5, as the BMP pane
        # was left, not as the format (and Pillow) read it.
        # The reader notes that the file has 16-bit pixels, naming the pane that sets
        # their layout.
        bitmap, as_format = plain_bitmap(s)
        written = open_and_save(s, bitmap, "deep.png", 'The BMP file "deep.bmp" is encoded as 15/16 bit BMP.*')
        with Image.open(written) as saved:
            got = numpy.asarray(saved.convert("RGB")).astype(int)
        expected = bitmap_as_565(bitmap).astype(int)
        assert got.shape == expected.shape, (got.shape, expected.shape)
        # The reader widens green from its top five bits: within 4 levels of six.
        error = numpy.abs(got - expected).max()
        assert error <= 4, "the bitmap opened %d levels away from its pixels read as 5-6-5 (top left %s, not %s;" \
            " Pillow reads %s)" % (error, got[0, 0].tolist(), expected[0, 0].tolist(), as_format[0, 0].tolist())
        assert numpy.abs(got - as_format).max() > 60, "the bitmap opened as the format gives it"

        # A camera-size RGBA picture of Pillow's, opaque everywhere, opens without its
        # alpha channel: the copy saved is RGB, its pixels those of the original.
        opaque = os.path.join(s.work, "opaque.png")
        size = (4000, 3000) if full_size() else (400, 300)
        rgba = Image.new("RGBA", size, (40, 90, 160, 255))
        rgba.paste((250, 220, 30, 255), (0, 0, size[0] // 8, size[1] // 8))
        rgba.save(opaque)
        with Image.open(open_and_save(s, opaque, "opaque-copy.png")) as saved:
            assert saved.mode == "RGB", "the opaque alpha channel was kept: the copy is %s" % saved.mode
            assert saved.tobytes() == rgba.convert("RGB").tobytes(), "the copy's pixels differ from the original's"

        # A PDF opens without its import dialog, at 300 dpi: pdfinfo's page size in
        # points times 300/72, its marked corner at the top left.
        document = os.path.join(s.work, "page.pdf")
        page = Image.new("RGB", (144, 72), (40, 90, 160))
        page.paste((250, 220, 30), (0, 0, 36, 18))
        page.save(document, resolution=72)
        info = subprocess.run(["pdfinfo", document], capture_output=True, text=True, check=True).stdout
        points = [float(v) for v in re.search(r"Page size:\s+([\d.]+) x ([\d.]+) pts", info).groups()]
        with Image.open(open_and_save(s, document, "page.png")) as saved:
            rgb = saved.convert("RGB")
            assert rgb.size == tuple(round(p * 300 / 72) for p in points), "the PDF opened at %s for a page of %s" % (
                rgb.size, points)
            corner = rgb.getpixel((10, 10))
            assert abs(corner[0] - 250) < 12 and abs(corner[2] - 30) < 12, "the marked corner is %s" % (corner,)
        print("the last page alone opened inverted, brightness 65536 stored and shown again, Cancel kept the "
              "resolution, the GEM font table saved with the family of number 5, the 16-bit bitmap read as 5-6-5, "
              "the PDF at 300 dpi without its dialog, the opaque alpha channel removed")


if __name__ == "__main__":
    main(journey)
