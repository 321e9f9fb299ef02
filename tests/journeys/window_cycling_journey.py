"""Window > Next Window and Previous Window, as a user flips between a browser and the
photos opened from it: three photos opened from the browser give three image windows;
from the browser, Next Window (the menu, then Ctrl+`) walks the image windows in the
order they were opened and comes back to the browser; Previous Window (Ctrl+Shift+`)
goes from the browser to the last image window. The key window is read from the X
server (xdotool), whatever the stacking on screen."""

import os

import photos
from journey import Session, main, wait_until


def journey():
    with Session(accessibility=True) as s:
        folder = os.path.join(s.home, "Pictures", "trip")
        names = photos.camera_folder(folder, 3, (640, 480), distinct=3)
        s.launch("-browser", folder)
        browser = s.wait_window("^trip$")
        _, _, w, h = s.geometry(browser)

        def opened():
            if all(s.windows("^" + name) for name in names):
                return True
            s.click(w // 2, h // 2, window=browser)
            s.key(browser, "ctrl+a")
            s.menu(browser, "File", "Open")
            return False
        wait_until(opened, 120, "three image windows", interval=3.0)
        images = [s.windows("^" + name)[0] for name in names]

        def active():
            return int(s.run(["xdotool", "getactivewindow"], check=False).strip() or 0)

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
