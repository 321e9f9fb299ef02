"""The browser's crop for a photo service, as a user prepares prints: two photos and a
damaged one selected, File > Export > Crop for Photo Service… with "Copy files that cannot
be opened" ticked; the preview walks through them: the landscape photo's 6 x 4 crop
turned to portrait with the Landscape switch, the portrait photo cropped to the 2 x 2
preset. The damaged file is never offered for cropping (only whole pictures are): it is
copied as it is. "Cropped Images" in the shown folder then holds a 267 x 400 and a
400 x 400 crop (Pillow: the kept part of each photo) and the damaged file byte for byte,
and the one notice at the end of the run lists it as copied uncropped."""

import filecmp
import os

from PIL import Image

import photos
from journey import Session, is_checked, is_showing, main, wait_until


def near(pixel, colour, tolerance=60):
    return all(abs(a - b) <= tolerance for a, b in zip(pixel[:3], colour))


def journey():
    with Session(accessibility=True) as s:
        folder = os.path.join(s.home, "Pictures", "prints")
        os.makedirs(folder)
        wide = Image.new("RGB", (600, 400), (0, 200, 0))
        wide.paste((220, 0, 0), (0, 0, 150, 400))  # left of the centred portrait crop
        wide.save(os.path.join(folder, "p1.jpg"), quality=92)
        tall = Image.new("RGB", (400, 600), (0, 0, 220))
        tall.paste((220, 220, 0), (0, 0, 400, 90))  # above the centred square
        tall.save(os.path.join(folder, "p2.jpg"), quality=92)
        with open(os.path.join(folder, "p3.jpg"), "w") as f:
            f.write("not a picture\n")  # listed as a photo, but it cannot be opened
        out = os.path.join(folder, "Cropped Images")

        app = s.launch("-browser", folder)
        browser = s.wait_front_window("^prints$", min_width=800)
        photos.click_first_thumbnail(s, browser)
        s.key(browser, "ctrl+a")
        s.menu(browser, "File", "Export", "Crop for Photo Service\u2026")
        settings = s.wait_window("^Crop for Photo Service$", 30)
        copy = s.wait_control(settings, name="Copy files that cannot be opened", role="check box")
        if not is_checked(copy):
            s.press(copy)
        wait_until(lambda: is_checked(copy), 10, "copying unknown files ticked")
        s.press(s.wait_control(settings, name="OK", role="push button"))

        preview = s.wait_window("^Crop Preview$", 30)
        s.wait_control(preview, name="Image 1 of 2", role="label", timeout=10)
        s.press(s.wait_control(preview, name="Landscape", role="check box"))
        s.press(s.wait_control(preview, name="Apply", role="push button"))
        s.wait_control(preview, name="Image 2 of 2", role="label", timeout=30)

        # The last preset, 2 x 2, chosen from the ratio pop-up.
        # The pop-up shows the stored ratio, 4 x 6, shorter side first. End and Return go
        # once its list shows (keys sent before would go to the dialog), and again when
        # a loaded machine lost the choice.
        for _ in range(3):
            combo = s.wait_control(preview, name="^(4 x 6|2 x 2)$", role="combo box")
            if combo.get_name() == "2 x 2":
                break
            s.press(combo)
            wait_until(lambda: [c for c in s.controls(None, name="^2 x 2$") if is_showing(c)] or None, 10,
                       "the ratio pop-up's list")
            s.key(preview, "End")
            s.key(preview, "Return")
            try:
                wait_until(lambda: s.controls(preview, name="^2 x 2$", role="combo box") or None, 3,
                           "the 2 x 2 ratio chosen")
                break
            except TimeoutError:
                continue
        else:
            raise AssertionError("the 2 x 2 ratio could not be chosen from the pop-up")
        s.press(s.wait_control(preview, name="Apply", role="push button"))
        s.wait_no_window("^Crop Preview$", 30)
        listed = s.wait_window("^Crop for Photo Service$", 30)
        s.wait_control(listed, name="(?s).*p3\\.jpg.*", role="label", timeout=10)

        def written():
            try:
                with Image.open(os.path.join(out, "p1.jpg")) as a, Image.open(os.path.join(out, "p2.jpg")) as b:
                    a.load()
                    b.load()
                return os.path.exists(os.path.join(out, "p3.jpg"))
            except (OSError, SyntaxError):
                return False
        wait_until(written, 60, "the crops and the copy in Cropped Images", interval=0.5)
        with Image.open(os.path.join(out, "p1.jpg")) as p1:
            assert p1.size == (267, 400), p1.size
            assert near(p1.convert("RGB").getpixel((10, 200)), (0, 200, 0)), "the red edge was kept"
        with Image.open(os.path.join(out, "p2.jpg")) as p2:
            assert p2.size == (400, 400), p2.size
            assert near(p2.convert("RGB").getpixel((200, 10)), (0, 0, 220)), "the yellow top was kept"
        assert filecmp.cmp(os.path.join(out, "p3.jpg"), os.path.join(folder, "p3.jpg"), shallow=False)
        assert sorted(os.listdir(out)) == ["p1.jpg", "p2.jpg", "p3.jpg"], os.listdir(out)
        s.key(listed, "Return")

        photos.quit_program(s, browser, app)


if __name__ == "__main__":
    main(journey)
