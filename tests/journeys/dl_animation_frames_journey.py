"""A DL animation of three frames opens as a film of three: the window shows the first
frame ("1 of 3"), Next Frame (xdotool on the button found by its name) shows the second
frame's colour, and Save As PNG, answered to save the frame shown, holds that frame
(Pillow reads the saved file)."""

import os
import sys

from journey import OPTIONS_SHEETS, Session, main, save_as, text, wait_until

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import legacy_raster_fixtures  # noqa: E402

FRAMES = [(200, 40, 40), (40, 200, 40), (40, 40, 200)]


def shown(colour):
    """The colour a 6-bit DL palette entry gives (v × 4 + v / 16 of the stored v)."""
    return tuple((v >> 2) * 4 + (v >> 2) // 16 for v in colour)


def close_to(a, b):
    return all(abs(p - q) <= 8 for p, q in zip(a, b))


def journey():
    from PIL import Image
    with Session(accessibility=True) as s:
        film = os.path.join(s.work, "walk.DL")
        with open(film, "wb") as f:
            f.write(legacy_raster_fixtures.dl_animation(FRAMES))
        s.launch(film)
        win = s.wait_window(r"^walk\.DL")

        def frame_text():
            for label in s.controls(win, role="label"):
                if " of " in (text(label) or ""):
                    return text(label)
            return None

        def centre():
            im = Image.open(s.screenshot(os.path.join(s.dir, "window.png"), win)).convert("RGB")
            return im.getpixel((im.width // 2, im.height // 2))
        wait_until(lambda: frame_text() == "1 of 3", 30, "the film to show 1 of 3")
        wait_until(lambda: close_to(centre(), shown(FRAMES[0])), 30, "the first frame's colour")
        s.activate(win)
        following = s.wait_control(win, name="Next Frame", role="push button")
        s.press(following)
        wait_until(lambda: frame_text() == "2 of 3", 30, "Next Frame to show 2 of 3")
        wait_until(lambda: close_to(centre(), shown(FRAMES[1])), 30, "the second frame's colour")

        # PNG holds one picture: the program asks whether to save only the frame shown,
        # its default answer (in a window titled after the program).
        path = save_as(s, win, "second.png", expect=OPTIONS_SHEETS + r"|Ordalith")
        saved = Image.open(path).convert("RGB")
        assert saved.size == (160, 100), "the saved frame is %s, not 160 x 100" % (saved.size,)
        colours = set(saved.getdata())
        assert colours == {shown(FRAMES[1])}, "the saved picture holds %s, not the second frame %s" % (
            sorted(colours)[:4], shown(FRAMES[1]))


if __name__ == "__main__":
    main(journey)
