"""The browser's picture-frame export, as a user prepares photos for a digital frame: two
photos selected, File > Export > Picture Frame… offers 800 x 600 filling the frame on first
use; OK and a folder chosen in the panel give PICS0001.JPG and PICS0002.JPG of exactly
800 x 600, cropped centred (Pillow: the wide photo's red, green and blue thirds across the
frame). A second run fitting the whole picture at 1000 wide gives 1000 x 600 with the wide
photo inside a band of the frame's background above and below it."""

import os

from PIL import Image

import photos
from journey import Session, fill_folder_panel, idle_before, main, replace_text, text, wait_until

PANEL = "^Select a Folder : Export images to folder$"


def near(pixel, colour, tolerance=60):
    return all(abs(a - b) <= tolerance for a, b in zip(pixel[:3], colour))


def export(s, browser, out, adjust=None):
    os.makedirs(out)
    # Both photos listed before Ctrl+A: a listing still under way selects one alone.
    photos.click_first_thumbnail(s, browser, count=2)
    s.key(browser, "ctrl+a")
    s.menu(browser, "File", "Export", "Picture Frame\u2026")
    dialog = s.wait_window("^Picture Frame$", 30)
    if adjust:
        adjust(dialog)
    s.press(s.wait_control(dialog, name="OK", role="push button"))
    panel = s.wait_window(PANEL, 30)
    fill_folder_panel(s, panel, PANEL, out)
    names = ["PICS0001.JPG", "PICS0002.JPG"]

    def listed():
        return sorted(n for n in os.listdir(out) if not n.startswith("."))
    idle = idle_before(s, lambda: listed() == names, "the two frame pictures")

    def wrong_pictures():
        # The pictures are written under their final names: another name is wrong at once.
        if any(n not in names for n in listed()):
            return "the export wrote %r, not %r" % (listed(), names)
        return idle()
    wait_until(lambda: listed() == names, 60, "two frame pictures in " + out, interval=0.5, doomed=wrong_pictures)
    wait_until(lambda: photos.pictures_whole(out, names), 30, "the frame pictures written whole", interval=0.5,
               doomed=idle_before(s, lambda: photos.pictures_whole(out, names), "the frame pictures written whole"))
    return [Image.open(os.path.join(out, name)).convert("RGB") for name in names]


def journey():
    with Session(accessibility=True) as s:
        folder = os.path.join(s.home, "Pictures", "frame")
        os.makedirs(folder)
        wide = Image.new("RGB", (1200, 400), (0, 200, 0))
        wide.paste((220, 0, 0), (0, 0, 400, 400))
        wide.paste((0, 0, 220), (800, 0, 1200, 400))
        wide.save(os.path.join(folder, "a_wide.jpg"), quality=92)
        Image.new("RGB", (400, 1200), (200, 200, 0)).save(os.path.join(folder, "b_tall.jpg"), quality=92)

        app = s.launch("-browser", folder)
        browser = s.wait_front_window("^frame$", min_width=800)

        def first_use(dialog):
            width = s.wait_control(dialog, name="Width", role="spin button")
            height = s.wait_control(dialog, name="Height", role="spin button")
            wait_until(lambda: text(width) == "800" and text(height) == "600", 10, "800 x 600 offered")

        filled = export(s, browser, os.path.join(s.home, "Pictures", "filled"), first_use)
        for im in filled:
            assert im.size == (800, 600), im.size
        # The 3:1 photo cut to 4:3 about its centre: red and blue at the edges, green between.
        row = filled[0]
        assert near(row.getpixel((30, 300)), (220, 0, 0)), row.getpixel((30, 300))
        assert near(row.getpixel((400, 300)), (0, 200, 0)), row.getpixel((400, 300))
        assert near(row.getpixel((770, 300)), (0, 0, 220)), row.getpixel((770, 300))
        assert near(row.getpixel((400, 10)), (0, 200, 0)), "the frame is not filled at the top"
        assert near(filled[1].getpixel((400, 300)), (200, 200, 0)), filled[1].getpixel((400, 300))

        def fit_at_1000(dialog):
            s.press(s.wait_control(dialog, name="Fit the whole picture", role="radio button"))
            width = s.wait_control(dialog, name="Width", role="spin button")
            replace_text(s, width, "1000", window=dialog, expect=False)
            s.key(dialog, "Tab")
            wait_until(lambda: text(width) == "1000", 10, "the width 1000 taken")

        fitted = export(s, browser, os.path.join(s.home, "Pictures", "fitted"), fit_at_1000)
        for im in fitted:
            assert im.size == (1000, 600), im.size
        im = fitted[0]
        # 1200 x 400 fitted into 1000 x 600 is 1000 x 333 in the middle: the red third
        # shows at mid-height, the frame's background above and below it.
        assert near(im.getpixel((100, 300)), (220, 0, 0)), im.getpixel((100, 300))
        top, bottom = im.getpixel((100, 40)), im.getpixel((100, 560))
        assert not near(top, (220, 0, 0)) and not near(bottom, (220, 0, 0)), (top, bottom)
        assert near(top, bottom, 12), (top, bottom)
        # The tall photo fitted keeps bands left and right.
        assert not near(fitted[1].getpixel((20, 300)), (200, 200, 0)), fitted[1].getpixel((20, 300))
        assert near(fitted[1].getpixel((500, 300)), (200, 200, 0)), fitted[1].getpixel((500, 300))

        photos.quit_program(s, browser, app)


if __name__ == "__main__":
    main(journey)
