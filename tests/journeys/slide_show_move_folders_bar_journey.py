"""A slide show with the move-folders bar ("ODSlideShowShowsMoveFolders") and two stored
move folders: the bar along the bottom of the screen is gray and holds a button named
after each folder; a click on the first folder's button moves the photo on screen into
that folder (ls) and the show goes on with the next photo."""

import os

from PIL import Image

import photos
from journey import Session, full_size, is_enabled, main, wait_until, window_gone


def colour_of(i):
    return (30 + (i * 53) % 200, 40 + (i * 97) % 180, 50 + (i * 29) % 190)


def journey():
    count, size = (40, (1600, 1200)) if full_size() else (4, (640, 480))
    with Session(accessibility=True) as s:
        folder = os.path.join(s.home, "Pictures", "shoot")
        keep = os.path.join(s.home, "Pictures", "keep")
        later = os.path.join(s.home, "Pictures", "later")
        for f in (folder, keep, later):
            os.makedirs(f)
        names = ["IMG_%04d.jpg" % i for i in range(count)]
        for i, name in enumerate(names):
            Image.new("RGB", size, colour_of(i)).save(os.path.join(folder, name), quality=85)
        photos.store_move_folders(s, folder, "^shoot$", {0: keep, 1: later})
        shot = os.path.join(s.dir, "screen.png")

        def showing(i):
            with Image.open(s.screenshot(shot)) as im:
                pixel = im.convert("RGB").getpixel((s.width // 2, s.height // 2))
            return all(abs(a - b) <= 8 for a, b in zip(pixel, colour_of(i)))

        def start(shown):
            app = s.launch("-slideshow", folder, "-ODSlideShowEnhanceWithVelcronDontShow", "YES",
                           "-ODSlideShowShowsMoveFolders", "YES", "-ODSlideShowChangePictureMode", "1",
                           "-ODSlideShowSlideDuration", "600", "-ODSlideShowTransitionSpeed", "5")
            show = s.wait_window("^Slide Show$")
            wait_until(lambda: showing(shown), 60, "the first photo", interval=0.2,
                       doomed=window_gone(s, "^Slide Show$", "the show's window"))
            return app, show

        app, show = start(0)
        # The bar's background along the bottom edge: gray, not the slides' black.
        with Image.open(s.screenshot(shot)) as im:
            r, g, b = im.convert("RGB").getpixel((3, s.height - 3))
        assert max(r, g, b) - min(r, g, b) <= 12 and 60 <= r <= 230, ("the bar is not gray", (r, g, b))

        first = s.wait_control(name="keep", role="push button")
        assert is_enabled(first) and is_enabled(s.wait_control(name="later", role="push button"))
        s.press(first)
        wait_until(lambda: os.listdir(keep) == [names[0]], 60, "the photo in the first move folder")
        assert not os.path.exists(os.path.join(folder, names[0])), "the moved photo is still in its folder"
        assert os.listdir(later) == [], "the second move folder got a file"
        wait_until(lambda: showing(1), 60, "the next photo after the move", interval=0.2,
                   doomed=window_gone(s, "^Slide Show$", "the show's window"))
        s.activate(show)
        s.key(show, "Escape")
        s.wait_no_window("^Slide Show$")
        s.run(["kill", str(app.pid)])
        app.wait(30)


if __name__ == "__main__":
    main(journey)
