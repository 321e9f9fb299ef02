"""Preferences of the browser's and the slide show's sections changed through the real
Preferences window over a browser, each switch found by the window's search and turned
away from its factory state: OK stores them all (plistutil reads the preferences file),
after a quit and a relaunch each section shows its switch as it was left, and what one of
them governs shows in the relaunched browser: with "Show hidden files and folders" on, the
folder's hidden picture is listed beside the other, where before only the other was
(the browser's item view read through the accessibility tree)."""

import os

from PIL import Image

from browser_sort_journey import shown_order
from journey import Session, main, wait_until
from preferences_sections_journey import PAGES, quit_program, turn_switches

# Section, the switch's title, its factory state, the preferences file's key.
SWITCHES = [
    ("Browser > Display", "Show hidden files and folders", False, "ODBrowserShowHiddenFilesAndFolders"),
    ("Browser > Thumbnails", "Pixel size", False, "ODBrowserThumbnailShouldShowPixelSize"),
    ("Browser > Verify", "Verify images in the background", False, "ODBrowserImageVerifier"),
    ("Slide Show > General", "Repeat the show", False, "ODSlideShowRepeats"),
    ("Slide Show > More", "Navigation toolbar", False, "ODSlideShowShowsNavigationToolbar"),
    ("Slide Show > Metadata", "Metadata on the slide", False, "ODSlideShowShowsMetadataOnSlide"),
    ("Slide Show > Misc", "Tile the slide", False, "ODSlideshowTiledDisplay"),
]


def journey():
    with Session(accessibility=True) as s:
        folder = os.path.join(s.work, "shelf")
        os.makedirs(folder)
        for name, colour in (("seen.png", (40, 90, 160)), (".hidden.png", (160, 90, 40))):
            Image.new("RGB", (64, 48), colour).save(os.path.join(folder, name))

        # The first launch lists only the picture in view; every later one, after the
        # switch was turned, the hidden one too.
        browser, launches = [None], []

        def listed(names, what):
            last = []

            def same():
                last[:] = shown_order(s, browser[0])
                return sorted(last) == sorted(names)
            try:
                wait_until(same, 60, what, interval=0.5)
            except Exception:
                print("listed:", last, "expected:", names)
                raise

        def launch():
            app = s.launch("-browser", folder)
            browser[0] = s.wait_window("^shelf$")
            listed(["seen.png", ".hidden.png"] if launches else ["seen.png"],
                   "the browser's files (launch %d)" % (len(launches) + 1))
            launches.append(app)
            return app
        app, win = turn_switches(s, SWITCHES, launch, "^shelf$")
        s.press(s.wait_control(PAGES, name="Cancel", role="push button"))
        s.wait_no_window(PAGES)
        quit_program(s, win, app)

        # A fresh browser lists the hidden picture as well.
        app = launch()
        quit_program(s, browser[0], app)
        print("%d sections' switches stored and shown after a relaunch; hidden files listed" % len(SWITCHES))


if __name__ == "__main__":
    main(journey)
