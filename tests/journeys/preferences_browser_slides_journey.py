"""Preferences of the browser's and the slide show's sections changed through the real
Preferences window over a browser, each switch found by the window's search and turned
away from its factory state: OK stores them all (plistutil reads the preferences file),
after a quit and a relaunch each section shows its switch as it was left, and what one of
them governs shows in the relaunched browser: with "Show hidden files and folders" on, the
folder's hidden picture is listed beside the other, where before only the other was
(the browser's item view read through the accessibility tree); and the browser's slide
show of the two, moved on by hand, draws each slide tiled around itself ("Tile the
slide": the slide's colour where the centred picture alone leaves black, Pillow on a
screenshot), writes its metadata below the picture ("Metadata on the slide", with the file
name chosen as the metadata shown: the text's light pixels along the screen's bottom,
where the slide is black without it), brings the navigation overlay whose Next steps to
the other slide ("Navigation toolbar": its Previous, Pause, Next and End buttons read
through the accessibility tree), and starts over after the last one ("Repeat the show":
the first slide again after a click, the show's window still there)."""

import os
import plistlib

from PIL import Image

from browser_sort_journey import shown_order
from journey import Session, main, stored_preferences, wait_until
from slide_show_journey import menu_enabled
from preferences_sections_journey import PAGES, quit_program, turn_switches

NAVIGATION = "^Slide Show Navigation$"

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

        def launch(*extra):
            app = s.launch("-browser", folder, *extra)
            browser[0] = s.wait_window("^shelf$")
            listed(["seen.png", ".hidden.png"] if launches else ["seen.png"],
                   "the browser's files (launch %d)" % (len(launches) + 1))
            launches.append(app)
            return app
        app, win = turn_switches(s, SWITCHES, launch, "^shelf$")
        s.press(s.wait_control(PAGES, name="Cancel", role="push button"))
        s.wait_no_window(PAGES)
        quit_program(s, win, app)
        # The metadata the slides show: the file name (the metadata chooser's first row),
        # written into the preferences file while the program is not running.
        stored = stored_preferences(s)
        stored["ODSlideShowMetadataTags"] = [0]
        with open(os.path.join(s.home, ".config", "Ordalith", "com.quenbright.ordalith9.plist"), "wb") as f:
            plistlib.dump(stored, f, fmt=plistlib.FMT_BINARY)

        # A fresh browser lists the hidden picture as well (its slide show below asks
        # nothing about enhancing the slides, and its transitions take half a second).
        app = launch("-ODSlideShowEnhanceWithVelcronDontShow", "YES", "-ODSlideShowTransitionSpeed", "5")

        # Its slide show: the picture in the middle of the screen, unscaled, and with "Tile
        # the slide" its copies around it, so that the screen 100 pixels left of and above
        # the picture (black without the tiles) shows its colour as well.
        colours = {(40, 90, 160), (160, 90, 40)}
        middle, beside = (s.width // 2, s.height // 2), (s.width // 2 - 132, s.height // 2 - 124)

        def slide():
            with Image.open(s.screenshot(os.path.join(s.work, "slide.png"))) as im:
                at, by = im.convert("RGB").getpixel(middle), im.convert("RGB").getpixel(beside)
            return at if at in colours else None, by
        wait_until(lambda: menu_enabled(s, browser[0], "^shelf$"), 60, "Image > Slide Show to be enabled",
                   interval=0.3)
        s.menu(browser[0], "Image", "Slide Show")
        show = s.wait_window("^Slide Show$")
        first = wait_until(lambda: slide()[0], 60, "the first slide on the screen", interval=0.2)
        # (A transition may still be drawing the first slide in: its tiles are awaited.)
        seen = []

        def tiled():
            seen[:] = [slide()[1]]
            return seen[0] == first
        try:
            wait_until(tiled, 20, "the slide's tiles", interval=0.2)
        except TimeoutError:
            raise AssertionError("with \"Tile the slide\" on the screen beside the slide %s shows %s, not its "
                                 "tiles" % (first, seen[0])) from None
        # The file name written along the bottom of the slide: light pixels in its last 48
        # rows, which the tiled picture (7 copies high in the middle) leaves black.
        with Image.open(s.screenshot(os.path.join(s.work, "band.png"))) as im:
            band = im.convert("L").crop((0, s.height - 48, s.width, s.height))
            light = band.point(lambda v: 255 if v > 128 else 0).histogram()[255]
        assert light > 20, ("with \"Metadata on the slide\" on and the file name chosen, the slide's bottom 48 "
                            "rows hold %d light pixels, no text" % light)
        # With "Navigation toolbar" on, moving the pointer brings the navigation overlay
        # with its buttons, and its Next steps on (the show moves on command, the factory
        # mode).
        s.run(["xdotool", "mousemove", "--sync", str(middle[0] - 60), str(middle[1] - 40)])
        s.run(["xdotool", "mousemove", "--sync", str(middle[0] - 20), str(middle[1] - 10)])
        s.wait_window(NAVIGATION)
        for name in ("Previous", "Pause", "Next", "End"):
            s.wait_control(NAVIGATION, name="^%s$" % name, role="push button")
        s.press(s.wait_control(NAVIGATION, name="^Next$", role="push button"))
        second = wait_until(lambda: (lambda c: c if c not in (None, first) else None)(slide()[0]), 60,
                            "the second slide after the overlay's Next", interval=0.2)
        # A click steps on as well; after the last slide the show starts over instead of
        # ending.
        s.click(middle[0] + 8, middle[1] + 8, window=show)

        def again():
            if not s.windows("^Slide Show$"):
                raise AssertionError("with \"Repeat the show\" on the show ended after its last slide")
            return slide()[0] == first
        wait_until(again, 60, "the first slide again after the last one", interval=0.2)
        s.key(show, "Escape")
        s.wait_no_window("^Slide Show$")
        quit_program(s, browser[0], app)
        print("%d sections' switches stored and shown after a relaunch; hidden files listed; slides %s then %s "
              "tiled, the show repeated" % (len(SWITCHES), first, second))


if __name__ == "__main__":
    main(journey)
