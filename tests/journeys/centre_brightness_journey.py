"""Effects > Centre Brightness Correction... on a flat grey picture: after Reset (the curve
from 0 at the centre to 50 at the corners) the dialog's own preview shows the corners
brighter than the centre; Cancel leaves the picture as it was, and OK brightens the saved
file's corners by about 50 while its centre stays."""

import os

from journey import Session, extents, full_size, main, save_as, wait_until
from photos import grey_levels

TITLE = "^Centre Brightness Correction$"
GREY = 100


def open_reset(s, win):
    s.menu(win, "Effects", "Centre Brightness Correction...")
    dialog = s.wait_window(TITLE)
    s.press(s.wait_control(dialog, name="^Reset$", role="push button"))
    return dialog


def journey():
    from PIL import Image
    with Session(accessibility=True) as s:
        width, height = (600, 400) if full_size() else (120, 80)
        source = os.path.join(s.work, "flat.png")
        Image.new("RGB", (width, height), (GREY, GREY, GREY)).save(source)
        before = grey_levels(source)
        s.launch(source)
        win = s.wait_window(r"^flat\.png")

        dialog = open_reset(s, win)
        preview = s.wait_control(dialog, name="^Preview$")
        shot = os.path.join(s.work, "dialog.png")

        def corners_brighter():
            s.screenshot(shot)
            x, y, w, h = extents(preview)
            with Image.open(shot) as im:
                grey = im.convert("L")
                centre = grey.getpixel((x + w // 2, y + h // 2))
                # The picture is fitted across the square: a point near its left end.
                edge = grey.getpixel((x + 8, y + h // 2 - h // 8))
            return edge > centre + 15 and abs(centre - GREY) <= 8

        wait_until(corners_brighter, 30, "the preview's corners brighter than its centre")
        s.press(s.wait_control(dialog, name="^Cancel$", role="push button"))
        s.wait_no_window(TITLE)
        assert grey_levels(save_as(s, win, "cancelled.png")) == before, "Cancel changed the picture"

        dialog = open_reset(s, win)
        s.press(s.wait_control(dialog, name="^OK$", role="push button"))
        s.wait_no_window(TITLE)
        after = grey_levels(save_as(s, win, "corrected.png"))
        centre = after[(height // 2) * width + width // 2]
        corner = after[0]
        assert abs(centre - GREY) <= 3, "the centre moved to %d" % centre
        assert abs(corner - (GREY + 50)) <= 6, "the corner gave %d, not about %d" % (corner, GREY + 50)


if __name__ == "__main__":
    main(journey)
