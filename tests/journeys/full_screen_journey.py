"""View > Full Screen shows the picture alone on the screen: a window of the screen's size
whose grab (Pillow) is the picture's colour in the middle, enlarged to fill the screen's
height, and black at the sides; Escape returns to the image window. F11 does the same
from the keyboard."""

import os

from journey import Session, main, wait_until

COLOUR = (220, 120, 30)


def full_screen_window(s):
    for w in s.app_windows():
        try:
            if s.geometry(w) == (0, 0, s.width, s.height):
                return w
        except RuntimeError:
            continue  # gone between the listing and the question
    return None


def shows_picture_alone(s, side):
    """The grab: the picture's colour over the middle, fitted to the screen's height (4:3 on
    16:9 leaves black bands left and right)."""
    from PIL import Image
    with Image.open(s.screenshot(os.path.join(s.dir, "screen.png"))) as im:
        px = im.convert("RGB").load()
    w, h = s.width, s.height
    near = lambda p, c: all(abs(a - b) <= 3 for a, b in zip(p, c))  # noqa: E731
    inside = [px[w // 2, h // 2], px[w // 2, 2], px[w // 2, h - 3], px[(w - side) // 2 + 3, h // 2],
              px[(w + side) // 2 - 4, h // 2]]
    outside = [px[2, 2], px[w - 3, h - 3], px[(w - side) // 2 - 4, h // 2], px[(w + side) // 2 + 3, h // 2]]
    return all(near(p, COLOUR) for p in inside) and all(near(p, (0, 0, 0)) for p in outside)


def journey():
    from PIL import Image
    with Session(accessibility=True) as s:
        path = os.path.join(s.work, "alone.png")
        Image.new("RGB", (320, 240), COLOUR).save(path)
        s.launch(path)
        win = s.wait_front_window(r"^alone\.png")
        side = s.height * 320 // 240

        for way in ("menu", "F11"):
            s.activate(win)
            if way == "menu":
                s.menu(win, "View", "Full Screen")
            else:
                s.key(win, "F11")
            screen = wait_until(lambda: full_screen_window(s), 30, "a full-screen window after the %s" % way)
            wait_until(lambda: shows_picture_alone(s, side), 30,
                       "the picture alone on the screen after the %s" % way, interval=0.2)
            s.key(screen, "Escape")
            wait_until(lambda: full_screen_window(s) is None, 30, "the full screen ended by Escape")
            assert s.windows(r"^alone\.png"), "the image window is gone after the full screen"


if __name__ == "__main__":
    main(journey)
