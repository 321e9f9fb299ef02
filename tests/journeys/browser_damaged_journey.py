"""A folder of damaged pictures among good ones, opened as a launch opens it
(`ordalith -browser FOLDER`): the thumbnails that cannot be made say so quietly (a line
in the program's output, the broken-picture icon in their cells) and no alert window
stands in front of the browser; the good pictures' cells are drawn. Each damaged file's
cell (found by its name on the accessibility bus) is compared with the desktop theme's
"image-missing" icon as Pillow scales it: a file decoded only in part (cut short, or
rows that never decode) shows the icon too, never a black square or a strip."""

import os
import struct
import sys
import time
import zlib

import numpy
from PIL import Image

from journey import Session, extents, full_size, is_showing, main, under_ci, wait_progress, SKIP
from photos import yellow_marks

DAMAGED = ("truncated.png", "huge_100000.png", "badzlib.png", "empty.jpg", "garbage.tif", "cut.jpg")
# The broken-picture icon of Debian's default theme, which the program takes from it.
MISSING_ICON = "/usr/share/icons/Adwaita/512x512/status/image-missing.png"


def _outline(picture, background):
    """The box of the pixels that stand out of the background, or None."""
    a = numpy.asarray(picture, dtype=int)
    ys, xs = numpy.nonzero(numpy.abs(a - numpy.array(background)).max(axis=2) > 24)
    return (xs.min(), ys.min(), xs.max() + 1, ys.max() + 1) if len(xs) else None


def icon_difference(cell, icon):
    """How far a cell's picture square is from the icon: the mean difference per channel
    between what the cell draws and the icon laid on the cell's background and scaled by
    Pillow to the same outline (0 to 255; the icon itself gives 2, the theme's generic
    picture icon 58, a photo over 100)."""
    background = cell.getpixel((1, 1))
    flat = Image.new("RGB", icon.size, background)
    flat.paste(icon, (0, 0), icon)
    drawn, wanted = _outline(cell, background), _outline(flat, background)
    if drawn is None:
        return 255.0
    part = cell.crop(drawn)
    scaled = flat.crop(wanted).resize(part.size, Image.LANCZOS)
    return float(numpy.abs(numpy.asarray(part, dtype=int) - numpy.asarray(scaled, dtype=int)).mean())


def png_chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)


def damaged_files(folder):
    """Pictures a reader must refuse or cut short, each named after its fault."""
    good = os.path.join(folder, "source.tmp.png")
    picture = Image.new("RGB", (400, 300), (30, 120, 200))
    picture.save(good)
    with open(good, "rb") as f:
        whole = f.read()
    os.remove(good)
    with open(os.path.join(folder, "truncated.png"), "wb") as f:
        f.write(whole[: len(whole) // 2])
    # A header claiming 100,000 x 100,000 pixels over a few bytes of data.
    header = struct.pack(">IIBBBBB", 100000, 100000, 8, 2, 0, 0, 0)
    with open(os.path.join(folder, "huge_100000.png"), "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", header) +
                png_chunk(b"IDAT", zlib.compress(b"\0" * 3000)) + png_chunk(b"IEND", b""))
    # A PNG whose compressed rows are not deflate data.
    header = struct.pack(">IIBBBBB", 64, 64, 8, 2, 0, 0, 0)
    with open(os.path.join(folder, "badzlib.png"), "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", header) +
                png_chunk(b"IDAT", b"\x78\x9c" + b"\xff" * 200) + png_chunk(b"IEND", b""))
    with open(os.path.join(folder, "empty.jpg"), "wb"):
        pass
    with open(os.path.join(folder, "garbage.tif"), "wb") as f:
        f.write(b"II*\0" + b"\xff\xff\xff\x7f" + os.urandom(2000))
    picture = Image.new("RGB", (640, 480), (200, 60, 60))
    picture.save(os.path.join(folder, "cut.jpg"), quality=90)
    with open(os.path.join(folder, "cut.jpg"), "r+b") as f:
        f.truncate(700)




def journey():
    good = 12 if full_size() else 4
    if not os.path.exists(MISSING_ICON):
        print("missing the Adwaita icon theme (adwaita-icon-theme; scripts/install-deps.sh installs it)")
        sys.exit(1 if under_ci() else SKIP)
    icon = Image.open(MISSING_ICON).convert("RGBA")
    with Session(accessibility=True) as s:
        folder = os.path.join(s.work, "damaged")
        os.makedirs(folder)
        damaged_files(folder)
        for i in range(good):
            picture = Image.new("RGB", (320, 240), (20 + i * 9, 90, 160))
            picture.paste((250, 250, 0), (0, 0, 60, 45))  # a marked corner
            picture.save(os.path.join(folder, "good%02d.png" % i))

        app = s.launch("-browser", folder)
        browser = s.wait_window("^damaged$")
        shots = os.path.join(s.dir, "shots")
        os.makedirs(shots)

        def drawn():
            path = s.screenshot(os.path.join(shots, "screen.png"))
            x, y, w, h = s.geometry(browser)
            view = Image.open(path).convert("RGB").crop((x, y, x + w, y + h))
            return yellow_marks(view) > good * 200 and view
        # Every good cell shows its marked corner, and while the previews are made (and
        # for a few seconds after) the browser stays the program's only window.
        deadline = time.monotonic() + 60
        shown = None
        quiet_until = None
        while True:
            others = [w for w in s.app_windows() if w != browser]
            assert not others, "a window opened beside the browser: %s" % [s.title(w) for w in others]
            if shown is None:
                shown = drawn() or None
                if shown is not None:
                    quiet_until = time.monotonic() + 3
            elif time.monotonic() > quiet_until:
                break
            assert time.monotonic() < deadline, "the good pictures' thumbnails were not drawn"
            time.sleep(0.2)

        # Each damaged file's cell shows the broken-picture icon. A cell already drawn as
        # something else that holds still is not going to change.
        cells = {}
        for item in s.controls(browser, role="list item"):
            if item.get_name() in DAMAGED and is_showing(item) and extents(item)[2] > 0:
                cells.setdefault(item.get_name(), extents(item))
        assert sorted(cells) == sorted(DAMAGED), "cells of the damaged files: %s" % sorted(cells)

        def differences():
            view = Image.open(s.screenshot(os.path.join(shots, "cells.png"))).convert("RGB")
            return tuple(round(icon_difference(view.crop((x, y, x + w, y + w)), icon))
                         for x, y, w, _ in (cells[n] for n in DAMAGED))

        def told(found):
            return ", ".join("%s %d" % (n, d) for n, d in zip(DAMAGED, found) if d > 12) + \
                " (mean difference from the broken-picture icon, 12 at most allowed)"
        wait_progress(differences, lambda found: max(found) <= 12, 30,
                      "the broken-picture icon in every damaged file's cell", stall=6, interval=0.5, shown=told)

        # Each damaged file's failure is told in the program's output, not in a window.
        with open(app.log_path, errors="replace") as f:
            output = f.read()
        for line in ('The data of file "truncated.png" ends before the picture does.',
                     'No thumbnail could be made of "truncated.png"',
                     'No thumbnail could be made of "huge_100000.png"',
                     'No thumbnail could be made of "empty.jpg"'):
            assert line in output, "no line says %s:\n%s" % (line, output[-3000:])

        s.key(browser, "ctrl+q")
        assert s.wait_exit(app, 60) == 0


if __name__ == "__main__":
    main(journey)
