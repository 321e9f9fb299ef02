"""Preferences > Browser > Thumbnails: "Rating" ticked and OK make the open browser draw its
cells again with the rating under each picture. A grab of the window before and after
shows the pictures where they were, unchanged, and new marks only in the caption band
under them."""

import os
import subprocess

import photos
from journey import Session, is_checked, main, require_tools, wait_until


def changed(a, b, box):
    pa, pb = a.crop(box), b.crop(box)
    return sum(1 for p, q in zip(pa.getdata(), pb.getdata()) if sum(abs(x - y) for x, y in zip(p, q)) > 60)


def journey():
    from PIL import Image
    require_tools("exiftool")
    with Session(accessibility=True) as s:
        folder = os.path.join(s.work, "rated")
        os.makedirs(folder)
        for i in range(3):
            Image.new("RGB", (160, 120), (220, 40 + i * 60, 30)).save(os.path.join(folder, "shot%d.png" % i))
        # Rated by ExifTool, as another program would have left them.
        subprocess.run(["exiftool", "-q", "-overwrite_original", "-XMP-xmp:Rating=3"] +
                       [os.path.join(folder, "shot%d.png" % i) for i in range(3)], check=True)

        app = s.launch("-browser", folder)
        browser = s.wait_window("^rated$")
        shot = os.path.join(s.dir, "browser.png")
        before = wait_until(lambda: (lambda got: got if got and len(got[1]) == 3 else None)(
            photos.drawn_pictures(s, browser, shot)), 60, "the three thumbnails")
        image_before, boxes = before

        s.activate(browser)
        s.menu(browser, "Edit", "Preferences\u2026")
        prefs = s.wait_window("^(General|Browser)$")
        s.press(s.wait_control(prefs, name="Browser"))
        prefs = s.wait_window("^Browser$")
        s.press(s.wait_control(prefs, name="Thumbnails"))
        rating = s.wait_control(prefs, name="Rating", role="check box")
        assert not is_checked(rating), "the rating is shown before it was ticked"
        s.press(rating)
        wait_until(lambda: is_checked(rating), 10, "the rating ticked")
        s.press(s.wait_control(prefs, name="OK", role="push button"))
        s.wait_no_window("^Browser$")

        left, top, right, bottom = boxes[0]
        caption = (left - 10, bottom + 1, right + 10, bottom + 60)

        def redrawn():
            got = photos.drawn_pictures(s, browser, shot)
            return got if got and changed(image_before, got[0], caption) > 20 else None
        image_after, boxes_after = wait_until(redrawn, 30, "the cells drawn with their rating")
        assert boxes_after == boxes, "the pictures moved: %s, then %s" % (boxes, boxes_after)
        for box in boxes:
            assert changed(image_before, image_after, box) == 0, "a picture changed at %s" % (box,)
        photos.quit_program(s, browser, app)


if __name__ == "__main__":
    main(journey)
