"""File > Open of a slide show file that holds three PNG pictures (among other data) opens
the first with the page field at "1 of 3"; the third chosen by its number shows "3 of 3"
and the third picture (its colour and size found on the screen), and Save As PNG writes the
pages as "pages 0000n.png": Pillow reads each one's size and pixels as its picture's, the
marked corners included."""

import io
import os

from journey import (Session, choose_page, idle_before, main, open_with_file_menu, page_field, picture_of, save_pages_as,
                     shows_block, text, wait_until)


def picture(width, height, colour):
    """A flat colour with a white top left corner and a black bottom right one."""
    from PIL import Image
    im = Image.new("RGB", (width, height), colour)
    for y in range(3):
        for x in range(4):
            im.putpixel((x, y), (255, 255, 255))
            im.putpixel((width - 1 - x, height - 1 - y), (0, 0, 0))
    return im


def png_bytes(im):
    out = io.BytesIO()
    im.save(out, "PNG")
    return out.getvalue()


def journey():
    pictures = [picture(40, 30, (200, 30, 30)), picture(50, 20, (30, 200, 30)), picture(64, 36, (30, 30, 200))]
    with Session(accessibility=True) as s:
        source = os.path.join(s.work, "talk.ppt")
        # An OLE header, records of text between the pictures, each far enough from the next.
        with open(source, "wb") as f:
            f.write(b"\xd0\xcf\x11\xe0\xa1\xb1\x1a\xe1" + b"\0" * 504)
            for im in pictures:
                f.write(png_bytes(im) + b"slide text " * 40)

        win = open_with_file_menu(s, source, r"^talk\.ppt")

        wait_until(lambda: text(page_field(s, win)) == "1 of 3", 30, "the page field to show 1 of 3")
        choose_page(s, win, 3, 3)

        wait_until(lambda: shows_block(s, win, (30, 30, 200), 64, 36), 30,
                   "the third picture (blue, 64 x 36) on the screen")

        save_pages_as(s, win, "pages.png")
        first = os.path.join(s.work, "pages 00001.png")
        first_saved = lambda: picture_of(first) and not s.windows("^Save As$")  # noqa: E731
        wait_until(first_saved, 60, "the first page saved", doomed=idle_before(s, first_saved, "the first page"))
        for number, want in enumerate(pictures, 1):
            path = os.path.join(s.work, "pages %05d.png" % number)
            wait_until(lambda: picture_of(path), 30, "page %d saved" % number,
                       doomed=idle_before(s, lambda: picture_of(path), "page %d" % number))
            rgb = picture_of(path)
            assert rgb.size == want.size, (number, rgb.size)
            assert list(rgb.getdata()) == list(want.getdata()), "page %d: pixels unlike its picture" % number


if __name__ == "__main__":
    main(journey)
