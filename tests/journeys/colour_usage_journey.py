"""Adjust > Colour Usage... on a colourful gradient: the swatch strip shows many colours at
256, and with 4 typed into the field at most four (the window's background aside); OK
leaves the saved file with at most four colours."""

import os

from journey import Session, extents, full_size, main, save_as, type_into, wait_until

TITLE = "^Colour Usage$"


def strip_colours(s, strip, shot, background):
    s.screenshot(shot)
    x, y, w, h = extents(strip)
    from PIL import Image
    with Image.open(shot) as im:
        cut = im.convert("RGB").crop((x, y, x + w, y + h))
        colours = {c for _, c in cut.getcolors(1 << 20)}
    return colours - {background}


def journey():
    from PIL import Image
    with Session(accessibility=True) as s:
        width, height = (400, 300) if full_size() else (80, 60)
        source = os.path.join(s.work, "colours.png")
        im = Image.new("RGB", (width, height))
        im.putdata([(x * 255 // width, y * 255 // height, (x + y) * 127 // (width + height))
                    for y in range(height) for x in range(width)])
        im.save(source)
        s.launch(source)
        win = s.wait_window(r"^colours\.png")

        s.menu(win, "Adjust", "Colour Usage...")
        dialog = s.wait_window(TITLE)
        strip = s.wait_control(dialog, name="^Colours left$")
        shot = os.path.join(s.work, "dialog.png")
        s.screenshot(shot)
        x, y, w, h = extents(strip)
        with Image.open(shot) as im:
            # The strip's last square sits in its bottom-right corner: background unless full.
            background = im.convert("RGB").getpixel((x + w - 1, y + h - 1))
        wait_until(lambda: len(strip_colours(s, strip, shot, background)) > 20, 30, "many swatches at 256 colours")
        type_into(s, dialog, s.wait_control(dialog, role="text", index=0), "4")
        wait_until(lambda: 1 <= len(strip_colours(s, strip, shot, background)) <= 4, 30,
                   "at most four swatches (%d)" % len(strip_colours(s, strip, shot, background)))
        s.press(s.wait_control(dialog, name="^OK$", role="push button"))
        s.wait_no_window(TITLE)
        with Image.open(save_as(s, win, "reduced.png")) as im:
            colours = im.convert("RGB").getcolors(1 << 20)
        assert colours is not None and len(colours) <= 4, "the saved file has %d colours" % len(colours or [])


if __name__ == "__main__":
    main(journey)
