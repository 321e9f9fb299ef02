"""Window > Next Window and Previous Window, as a user flips between a browser and the
photos opened from it: three photos opened from the browser give three image windows;
from the browser, Next Window (the menu, then Ctrl+`) walks the image windows in the
order they were opened and comes back to the browser; Previous Window (Ctrl+Shift+`)
goes from the browser to the last image window. The key window is read from the X
server (xdotool), whatever the stacking on screen."""

import os

from PIL import Image

import photos
from journey import Session, main, wait_until


def journey():
    with Session(accessibility=True) as s:
        folder = os.path.join(s.home, "Pictures", "trip")
        names = photos.camera_folder(folder, 3, (640, 480), distinct=3)
        s.launch("-browser", folder)
        browser = s.wait_window("^trip$")

        # Once the three thumbnails are drawn, a click on the first gives the grid the keys;
        # Select All and File > Open, once, open the three photos.
        shot = os.path.join(s.dir, "browser.png")
        wait_until(lambda: (photos.screen_drawn(s, browser, shot) or 0) >= 3, 60, "the three thumbnails")
        x, y, _, _ = s.geometry(browser)
        left, top, right, bottom = photos.picture_boxes(Image.open(shot))[0]
        s.click(x + (left + right) // 2, y + (top + bottom) // 2, keys_follow=True)
        s.key(browser, "ctrl+a")
        s.menu(browser, "File", "Open")
        wait_until(lambda: all(s.windows("^" + name) for name in names), 60, "three image windows after File > Open")
        images = [s.windows("^" + name)[0] for name in names]

        def active():
            return s.active_window() or 0

        def becomes(window, what):
            wait_until(lambda: active() == window, 30, what, interval=0.2)

        s.activate(browser)
        s.menu(browser, "Window", "Next Window")
        becomes(images[0], "the first image window to be key")
        s.key(None, "ctrl+grave")
        becomes(images[1], "the second image window to be key")
        s.key(None, "ctrl+grave")
        becomes(images[2], "the third image window to be key")
        s.key(None, "ctrl+grave")
        becomes(browser, "the browser to be key again")
        s.key(None, "ctrl+shift+grave")
        becomes(images[2], "the last image window before the browser")
        s.key(None, "ctrl+shift+grave")
        becomes(images[1], "the second image window, going back")


if __name__ == "__main__":
    main(journey)
