"""The browser on a folder of legacy raster pictures (ten copies of each format the
detection chain finds, two under the sanitizers), opened as a launch opens it
(`ordalith -browser FOLDER`) and paged through: once its workers are done, the thumbnail
store (read with sqlite3) holds a thumbnail of every file, none of them of the "nothing
made" kind (128), and each thumbnail file decodes (Pillow). Then a Koala picture,
double-clicked in the browser, opens upright: its window shows the picture a renderer
of the C64's documented memory layout (below, with the program's own palette file)
makes of the file, not that picture upside down; and a Sinclair QL screen opened from
the desktop shows in its window."""

import os
import shutil
import sqlite3
import struct

from PIL import Image

from journey import Session, extents, full_size, is_showing, main, require_tools, wait_until
import legacy_raster_fixtures
import photos

NOTHING_MADE = 128
SOURCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")


def c64_palette():
    """The 16 colours of Resources/c64.clut: an 8-byte header, then entries of four
    big-endian 16-bit values (index, red, green, blue), of which the high bytes count."""
    with open(os.path.join(SOURCE, "Resources", "c64.clut"), "rb") as f:
        data = f.read()
    return [tuple(struct.unpack(">HHH", data[10 + 8 * i:16 + 8 * i])[k] >> 8 for k in range(3)) for i in range(16)]


def koala_file():
    """A Koala memory image (load address 0x6000): red and green stripes a cell wide over
    the upper half, blue below, a yellow cell at the top left (so that a flip shows)."""
    bitmap, screen, colour = bytearray(8000), bytearray(1000), bytearray(1000)
    for cell in range(1000):
        row, column = divmod(cell, 40)
        if row == 0 and column == 0:
            bits, colour[cell] = 0xFF, 7          # every pixel the colour RAM's yellow
        elif row < 12:
            # A cell of red (01, the screen's high half), then one of green (10).
            bits, screen[cell] = 0xAA if column % 2 else 0x55, 2 << 4 | 5
        else:
            bits, colour[cell] = 0xFF, 6          # blue
        bitmap[8 * cell:8 * cell + 8] = bytes([bits]) * 8
    return b"\x00\x60" + bytes(bitmap) + bytes(screen) + bytes(colour) + bytes([6])


def koala_reference(data, palette):
    """The picture of a Koala file as the C64 shows it in multicolour mode: 40 x 25 cells
    of 4 x 8 double-wide pixels; the bitmap at 2 (eight bytes a cell, cells in order),
    the screen at 8,002, the colour RAM at 9,002 and the background colour at 10,002; a
    pixel's two bits choose the background (00), the screen byte's high (01) or low
    half (10), or the colour RAM (11)."""
    im = Image.new("RGB", (160, 200))
    px = im.load()
    for y in range(200):
        for x in range(160):
            cell = (y // 8) * 40 + x // 4
            byte = data[2 + 8 * cell + y % 8]
            bits = (byte >> (6 - 2 * (x % 4))) & 3
            index = (data[10002], data[8002 + cell] >> 4, data[8002 + cell], data[9002 + cell])[bits] & 15
            px[x, y] = palette[index]
    return im


def item(s, window, name):
    """The shown item view's entry of that name."""
    for view in s.controls(window, name="Items", role="list"):
        if not is_showing(view):
            continue
        for i in range(view.get_child_count()):
            child = view.get_child_at_index(i)
            if child is not None and (child.get_name() or "") in (name, os.path.splitext(name)[0]):
                return child
    return None


def koala_opens_upright(s):
    folder = os.path.join(s.work, "Koala")
    os.makedirs(folder)
    path = os.path.join(folder, "stripes.koa")
    data = koala_file()
    with open(path, "wb") as f:
        f.write(data)
    reference = koala_reference(data, c64_palette())
    app = s.launch("-browser", folder)
    browser = s.wait_window("^Koala$")
    x, y, w, h = extents(wait_until(lambda: item(s, browser, "stripes.koa"), 60, "stripes.koa in the grid"))
    s.run(["xdotool", "mousemove", "--sync", str(x + w // 2), str(y + h // 2), "click", "--repeat", "2", "1"])
    window = s.wait_window(r"^stripes\.koa")
    shot = os.path.join(s.dir, "koala.png")

    def picture():
        got = photos.drawn_pictures(s, window, shot)
        if not got or not got[1]:
            return None
        left, top, right, bottom = max(got[1], key=lambda b: (b[2] - b[0]) * (b[3] - b[1]))
        return got[0].crop((left, top, right, bottom)) if right - left >= 80 else None
    drawn = wait_until(picture, 60, "the Koala picture drawn in its window")
    upright = photos.mean_difference(drawn, reference)
    flipped = photos.mean_difference(drawn, reference.transpose(Image.Transpose.FLIP_TOP_BOTTOM))
    print("Koala window: %d x %d drawn, difference %.1f upright, %.1f flipped" % (drawn.width, drawn.height, upright,
                                                                                  flipped))
    assert upright < 12 and upright < flipped / 4, (
        "the Koala picture is not shown as the C64 shows it (difference %.1f, %.1f to it upside down)" % (
            upright, flipped))
    # A Sinclair QL screen, which only an interactive open reads (the browser's previews
    # refuse it), opens from the desktop into a window of its own: its pairs 0xFF, 0x00
    # are green in either screen mode.
    screen = os.path.join(s.work, "screen.ql")
    with open(screen, "wb") as f:
        f.write(bytes([0xFF, 0x00]) * 16384)
    s.launch(screen)
    ql = s.wait_window(r"^screen\.ql")
    shot = os.path.join(s.dir, "ql.png")

    def green_screen():
        got = photos.drawn_pictures(s, ql, shot)
        if not got or not got[1]:
            return None
        left, top, right, bottom = max(got[1], key=lambda b: (b[2] - b[0]) * (b[3] - b[1]))
        colours = got[0].crop((left, top, right, bottom)).getcolors(4)
        return colours if right - left >= 200 and colours and len(colours) == 1 else None
    colours = wait_until(green_screen, 60, "the QL screen drawn in its window")
    assert colours[0][1] == (0, 255, 0), "the QL screen shows %s, not green" % (colours[0][1],)
    photos.quit_program(s, browser, app)


def stored(s, folder):
    """{file name: [(thumbnail file, preview kind)]} of the folder's records."""
    store = os.path.join(s.home, ".cache", "Ordalith", "cache.storedata")
    if not os.path.exists(store):
        return {}
    db = sqlite3.connect("file:%s?mode=ro" % store, uri=True, timeout=10)
    try:
        rows = db.execute("SELECT m.path, t.path, t.previewType FROM ODImageMetadata m "
                          "JOIN ODThumbnail t ON t.imageMetadata = m.id").fetchall()
    except sqlite3.OperationalError:
        return {}
    finally:
        db.close()
    found = {}
    for source, thumb, kind in rows:
        if os.path.dirname(source) == folder:
            found.setdefault(os.path.basename(source), []).append((thumb, kind))
    return found


def journey():
    require_tools("sqlite3")
    copies = 10 if full_size() else 2
    with Session(accessibility=True) as s:
        folder = os.path.join(s.work, "Legacy")
        os.makedirs(folder)
        originals = os.path.join(s.work, "originals")
        os.makedirs(originals)
        made = legacy_raster_fixtures.write_all(originals)
        names = []
        for name, _ in made:
            if name in legacy_raster_fixtures.NAMED_ONLY:
                continue  # found only when the user names the format
            stem, dot, ext = name.partition(".")
            for k in range(copies):
                copy = "%s_%d%s%s" % (stem, k, dot, ext)
                shutil.copy(os.path.join(originals, name), os.path.join(folder, copy))
                names.append(copy)
        print("%d files of %d formats" % (len(names), len(names) // copies))

        app = s.launch("-browser", folder)
        window = s.wait_window("^Legacy$")
        everything = lambda: len(stored(s, folder)) >= len(names)  # noqa: E731
        photos.page_through(s, window, everything, -(-len(names) // 8) + 3)
        wait_until(everything, 120, lambda: "the store to hold a thumbnail of each of the %d files (it holds %d)" % (
            len(names), len(stored(s, folder))))
        found = stored(s, folder)
        kinds = sorted({k for records in found.values() for _, k in records})
        print("%d files stored, preview kinds %s" % (len(found), kinds))
        thumbs = os.path.join(s.home, ".cache", "Ordalith", "Thumbnails")
        nothing = sorted(name for name, records in found.items() if any(k == NOTHING_MADE for _, k in records))
        assert not nothing, "%d files have no thumbnail made, e.g. %s" % (len(nothing), nothing[:6])
        for name, records in found.items():
            for thumb, _ in records:
                with Image.open(os.path.join(thumbs, thumb)) as im:
                    im.load()
        photos.quit_program(s, window, app)
        koala_opens_upright(s)


if __name__ == "__main__":
    main(journey)
