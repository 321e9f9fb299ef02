"""ordalith -slideshow FOLDER after a session that ended with two image windows open shows
that folder's show and nothing else: none of the earlier windows comes back behind it
(the program's windows listed by xdotool are the show's, and no other came and went during
the start), and Escape ends the show and the
program with it. The earlier windows stay kept: a plain start afterwards brings them back."""

import os
import plistlib

from journey import ManagedWindows, Session, main, wait_until


def journey():
    from PIL import Image
    with Session() as s:
        pictures = []
        for i, colour in enumerate([(200, 60, 40), (40, 160, 90)]):
            path = os.path.join(s.work, "kept%d.png" % (i + 1))
            Image.new("RGB", (240, 180), colour).save(path)
            pictures.append(path)
        folder = os.path.join(s.work, "show")
        os.makedirs(folder)
        Image.new("RGB", (320, 240), (30, 90, 200)).save(os.path.join(folder, "slide.png"))
        prefs = os.path.join(s.home, ".config", "Ordalith")
        os.makedirs(prefs, exist_ok=True)
        with open(os.path.join(prefs, "com.quenbright.ordalith9.plist"), "wb") as f:
            plistlib.dump({"ODSlideShowEnhanceWithVelcronDontShow": True, "ODSlideShowSlideDuration": 60}, f)

        # A session that ends with two picture windows open, which are kept for later.
        app = s.launch(*pictures)
        wins = [s.wait_window(r"^kept%d\.png" % (i + 1)) for i in range(2)]
        s.key(wins[0], "ctrl+q")
        assert s.wait_exit(app, 60) == 0

        watch = ManagedWindows(s)
        app = s.launch("-slideshow", folder)
        show = s.wait_window("^Slide Show$")

        # The show is up once its window is; the program's other windows, if any, follow
        # within the same start. What is shown is the show alone.
        def only_the_show():
            others = [w for w in s.app_windows() if s.title(w) != "Slide Show"]
            return [s.title(w) for w in others]
        wait_until(lambda: app.poll() is None and s.windows("^Slide Show$"), 30, "the show running")
        s.wait_window("^Slide Show$")
        titles = only_the_show()
        assert not any(t.startswith("kept") for t in titles), "earlier windows came back behind the show: %s" % titles
        assert not titles, "the show came with other windows: %s" % titles
        # Nor did one come up for a moment during the start (the menus' own window).
        flashed = [w for w in watch.others(*s.windows("^Slide Show$")) if w[1] != "Slide Show"]
        assert not flashed, "the start showed other windows than the show: %s" % flashed

        s.activate(show)
        s.key(show, "Escape")
        assert s.wait_exit(app, 60) == 0, "the program did not end with its show"

        # Kept still: a plain start restores both windows.
        app = s.launch()
        for i in range(2):
            s.wait_window(r"^kept%d\.png" % (i + 1), 60)
        s.key(s.windows(r"^kept1\.png")[0], "ctrl+q")
        assert s.wait_exit(app, 60) == 0


if __name__ == "__main__":
    main(journey)
