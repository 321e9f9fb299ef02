"""A folder of damaged pictures among good ones, opened as a launch opens it
(`ordalith -browser FOLDER`): the thumbnails that cannot be made say so quietly (a line
in the program's output, the broken-picture icon in their cells) and no alert window
stands in front of the browser; the good pictures' cells are drawn."""

import os
import struct
import time
import zlib

from PIL import Image

from journey import Session, full_size, main, wait_until
from photos import yellow_marks


def app_windows(s):
    out = s.run(["xdotool", "search", "--onlyvisible", "--class", "ordalith"], check=False)
    return [int(w) for w in out.split()]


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
    with Session() as s:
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
            others = [w for w in app_windows(s) if w != browser]
            assert not others, "a window opened beside the browser: %s" % [s.title(w) for w in others]
            if shown is None:
                shown = drawn() or None
                if shown is not None:
                    quiet_until = time.monotonic() + 3
            elif time.monotonic() > quiet_until:
                break
            assert time.monotonic() < deadline, "the good pictures' thumbnails were not drawn"
            time.sleep(0.2)

        # Each damaged file's failure is told in the program's output, not in a window.
        with open(app.log_path, errors="replace") as f:
            output = f.read()
        for line in ('Error during browser preview: The ZLIB library reports some error in the data stream '
                     'of the file "truncated.png"',
                     'No thumbnail could be made of "huge_100000.png"',
                     'No thumbnail could be made of "empty.jpg"'):
            assert line in output, "no line says %s:\n%s" % (line, output[-3000:])

        s.key(browser, "ctrl+q")
        assert s.wait_exit(app, 60) == 0


if __name__ == "__main__":
    main(journey)
