"""File > Open of a PaperPort MAX document of three grey pages opens the first with the
page field at "1 of 3"; page 2 chosen in the page field shows "2 of 3", and Save As PNG
writes the pages as "pages 0000n.png": Pillow reads page 2's file as page 2's picture,
size and pixels. The document is written here from the format's layout (a header, per
page an image chunk with its part table and one plainly stored tile, and a page chunk,
then the page directory); small pages serve."""

import os
import struct

from journey import (Session, choose_page, main, open_with_file_menu, page_field, picture_of, save_pages_as, text,
                     wait_until)

SIZES = [(40, 30), (56, 24), (24, 44)]


def grey(page, x, y):
    return (x * 5 + y * 3 + page * 80) % 256


def put(buffer, at, fmt, value):
    end = at + struct.calcsize(fmt)
    if len(buffer) < end:
        buffer.extend(bytes(end - len(buffer)))
    struct.pack_into(fmt, buffer, at, value)


def chunk(flags, body, chunk_id=0):
    c = bytearray(32) + body
    put(c, 0, "<H", 0x5A56)
    put(c, 2, "<I", len(c))
    put(c, 6, "<H", chunk_id)
    put(c, 8, "<H", 1)
    put(c, 26, "<H", flags)
    return c


def image_chunk(chunk_id, page, width, height):
    """An 8-bit image of one stored tile ('D'): a byte per pixel, kept as it stands."""
    c = bytearray(68 + 8 * 5)
    for at, value in ((42, width), (44, height), (46, 72), (48, 72), (52, 8), (54, 1), (66, 5)):
        put(c, at, "<H", value)
    info = len(c)
    for at, value in ((4, width), (6, height), (8, 1), (10, 1), (12, 1), (14, 0x44)):
        put(c, info + at, "<H", value)
    put(c, info + 16, "<I", 4 + width * height)
    data = len(c)
    c += struct.pack("<HH", 0, 0x44)
    c += bytes(grey(page, x, y) for y in range(height) for x in range(width))
    put(c, 68 + 8 * 3, "<I", info - 32)
    put(c, 68 + 8 * 4, "<I", data - 32)
    put(c, 0, "<H", 0x5A56)
    put(c, 2, "<I", len(c))
    put(c, 6, "<H", chunk_id)
    put(c, 8, "<H", 1)
    put(c, 26, "<H", 0x1000)
    return c


def max_file():
    f = bytearray(200)
    f[0:4] = b"ViGC"
    put(f, 136, "<I", 200)
    pages = []
    for page, (width, height) in enumerate(SIZES):
        image_at = len(f)
        f += image_chunk(page + 1, page, width, height)
        roswell_at = len(f)
        body = bytearray(200)
        put(body, 66 - 32, "<I", image_at)
        f += chunk(0x4000, body)
        pages.append((page + 1, roswell_at))
    directory = len(f)
    body = bytearray(22 + 12 * len(pages))
    put(body, 0, "<H", len(pages))
    for i, (chunk_id, roswell_at) in enumerate(pages):
        put(body, 22 + 12 * i, "<H", chunk_id)
        put(body, 22 + 12 * i + 4, "<I", roswell_at)
    f += chunk(0x8000, body)
    put(f, 92, "<I", len(pages))
    put(f, 108, "<I", 2 * len(pages) + 1)
    put(f, 164, "<I", directory)
    return bytes(f)


def journey():
    with Session(accessibility=True) as s:
        source = os.path.join(s.work, "scan.max")
        with open(source, "wb") as f:
            f.write(max_file())

        win = open_with_file_menu(s, source, r"^scan\.max")

        wait_until(lambda: text(page_field(s, win)) == "1 of 3", 30, "the page field to show 1 of 3")
        choose_page(s, win, 2, 3)
        save_pages_as(s, win, "pages.png")
        second = os.path.join(s.work, "pages 00002.png")
        wait_until(lambda: picture_of(second, "L") and not s.windows("^Save As$"), 60, "page 2 saved")
        picture = picture_of(second, "L")
        width, height = SIZES[1]
        assert picture.size == (width, height), "page 2 saved as %s" % (picture.size,)
        wrong = [(x, y) for y in range(height) for x in range(width) if picture.getpixel((x, y)) != grey(1, x, y)]
        assert not wrong, "page 2: pixels unlike its source at %s" % wrong[:5]
        print("page 2 of the PaperPort document chosen in the page field and saved as its source")


if __name__ == "__main__":
    main(journey)
