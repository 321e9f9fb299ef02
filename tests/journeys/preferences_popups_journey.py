"""Choices of pop-up menus in sections of the real Preferences window, each reached by the
window's search (its label typed, the first hit taken) and moved off its factory item with
the menu's keys: OK stores them (plistutil reads the preferences file), after a quit and
a relaunch each menu shows the item it was left at, and the browser governed by one of
them, "Look:" Dark, draws its item view dark (the screenshot's pixels, by Pillow); with
"Displayed range:" Smallest to Largest Value, a FITS picture written here opens with its
smallest sample black, its largest white and the others between in proportion (Pillow on
the saved copy), where the factory's mean and deviations would leave its largest grey;
and with "Opening files:" Uses Their Default Application, a double click on the picture
in the browser hands its path to the application the desktop names for PNG (xdg-open
starts a script that notes it), no window of this program opening it."""

import os

from PIL import Image

import photos

from journey import (Session, extents, is_showing, labelled, main, open_through_file_menu, require_tools, save_as,
                     stored_preferences, wait_steady, wait_until)
from preferences_sections_journey import PAGES, open_preferences, quit_program, search_for

# Section, the menu's label, its factory item, the keys to the other item, that item, the
# preferences file's key and the value stored for it.
POPUPS = [
    ("Browser > General", "Look:", "Standard", ["Down"], "Dark", "ODBrowserDisplayMode", 1),
    ("Browser > Misc", "Opening files:", "Opens Them Here", ["Down"], "Uses Their Default Application",
     "ODBrowserRedirectDoubleClickMode", 1),
    ("Slide Show > General", "Next slide:", "On Command", ["Up"], "After the Duration",
     "ODSlideShowChangePictureMode", 0),
    ("Convert > Text and IPTC", "Text files read:", "CR (classic Mac)", ["Down"], "CR LF, characters translated",
     "ODConvertAndModifySourceTextKind", 1),
    ("Open > Movies", "16-bit FLI frames:", "5-5-5, Low Byte First", ["Down"], "5-6-5, Low Byte First",
     "open flh encoding", 1),
    ("Open > Formats > FITS", "Displayed range:", "Mean and Standard Deviations", ["Up"], "Smallest to Largest Value",
     "open fits uses statistic", 0),
    ("Open > Formats > YUV", "Conversion to RGB:", "ITU-R BT.601", ["Down"], "ITU-R BT.709", "open yuv conversion", 1),
]


def write_fits(path, rows, width):
    """A FITS file of 16-bit samples, each of its rows one value of rows (the first the
    bottom row, as FITS stores them)."""
    cards = ["SIMPLE  = %20s" % "T", "BITPIX  = %20d" % 16, "NAXIS   = %20d" % 2,
             "NAXIS1  = %20d" % width, "NAXIS2  = %20d" % len(rows), "END"]
    head = "".join(c.ljust(80) for c in cards).encode("ascii")
    data = b"".join(int(v).to_bytes(2, "big", signed=True) * width for v in rows)
    with open(path, "wb") as f:
        # Each part fills whole blocks of 2,880 bytes: the header with spaces, the data
        # with zeros.
        f.write(head + b" " * (-len(head) % 2880) + data + b"\0" * (-len(data) % 2880))


def find_menu(s, label):
    search_for(s, label.rstrip(":"))
    return labelled(s, PAGES, label, "combo box")


def items_view_brightness(s, browser):
    """The mean grey of the middle of the browser's item view, from a screenshot; None
    while no item view is on the screen. The browser keeps one list per view mode, and a
    loaded program lists its window on the bus before it has shown the current mode's."""
    views = [c for c in s.controls(browser, name="Items", role="list") if is_showing(c) and extents(c)[2] > 0]
    if not views:
        return None
    x, y, w, h = extents(views[0])
    shot = s.screenshot(os.path.join(s.work, "browser.png"))
    with Image.open(shot) as im:
        box = (x + w // 4, y + h // 4, x + 3 * w // 4, y + 3 * h // 4)
        return sum(im.convert("L").crop(box).getdata()) / ((box[2] - box[0]) * (box[3] - box[1]))


def journey():
    require_tools("xdg-open", "xdg-mime")
    with Session(accessibility=True) as s:
        folder = os.path.join(s.work, "shelf")
        os.makedirs(folder)
        Image.new("RGB", (64, 48), (160, 90, 40)).save(os.path.join(folder, "one.png"))

        app = s.launch("-browser", folder)
        browser = s.wait_window("^shelf$")
        light = wait_steady(lambda: items_view_brightness(s, browser), 30, "the item view drawn")
        open_preferences(s, browser)
        for section, label, factory, keys, other, _, _ in POPUPS:
            menu = find_menu(s, label)
            assert menu.get_name() == factory, "%s: %r shows %r, not its factory item" % (
                section, label, menu.get_name())
            before = set(s.app_windows())
            s.press(menu)
            wait_until(lambda: set(s.app_windows()) - before, 10, "the menu's list")
            s.key(None, *keys, "Return")
            wait_until(lambda: menu.get_name() == other, 10, "%s: %r to show %r" % (section, label, other))
        s.press(s.wait_control(PAGES, name="OK", role="push button"))
        s.wait_no_window(PAGES)

        def stored_all():
            stored = stored_preferences(s)
            return all(stored.get(key) == value for *_, key, value in POPUPS)
        wait_until(stored_all, 30, "every choice stored")
        quit_program(s, browser, app)
        stored = stored_preferences(s)
        wrong = [(key, stored.get(key)) for *_, key, value in POPUPS if stored.get(key) != value]
        assert not wrong, "stored wrongly after the quit: %s" % wrong

        # The default application for PNG pictures, as xdg-open finds it: a script that
        # notes the file it was given.
        applications = os.path.join(s.home, ".local", "share", "applications")
        os.makedirs(applications, exist_ok=True)
        viewer, given = os.path.join(s.work, "viewer.sh"), os.path.join(s.work, "viewer.log")
        with open(viewer, "w") as f:
            f.write("#!/bin/sh\nprintf '%%s\\n' \"$1\" >> %s\n" % given)
        os.chmod(viewer, 0o755)
        with open(os.path.join(applications, "journeyviewer.desktop"), "w") as f:
            f.write("[Desktop Entry]\nType=Application\nName=Journey Viewer\nExec=%s %%f\nMimeType=image/png;\n"
                    % viewer)
        for name in ("XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION", "GNOME_DESKTOP_SESSION_ID"):
            os.environ.pop(name, None)
        s.run(["xdg-mime", "default", "journeyviewer.desktop", "image/png"])

        app = s.launch("-browser", folder)
        browser = s.wait_window("^shelf$")
        dark = wait_until(lambda: (lambda b: b if b is not None and b < light - 60 else None)(
                              items_view_brightness(s, browser)), 30,
                          "the item view drawn dark (it was %.0f light)" % light)
        open_preferences(s, browser)
        for section, label, _, _, other, _, _ in POPUPS:
            menu = find_menu(s, label)
            assert menu.get_name() == other, "%s: %r shows %r after the relaunch" % (section, label, menu.get_name())
        s.press(s.wait_control(PAGES, name="Cancel", role="push button"))
        s.wait_no_window(PAGES)

        # "Opening files:" Uses Their Default Application: a double click on the picture
        # hands it to the desktop's application for PNG (xdg-open starts the script),
        # and no window of this program opens it.
        photos.double_click(s, photos.shown_control(s, browser, r"^one\.png$", "list item"))
        def handed_over():
            if s.windows(r"^one\.png"):
                raise AssertionError("with \"Opening files:\" Uses Their Default Application the double click "
                                     "opened the picture here")
            return os.path.exists(given)
        wait_until(handed_over, 30, "the default application started")
        with open(given) as f:
            handed = f.read().split("\n")[0]
        assert handed == os.path.join(folder, "one.png"), "the default application was given %r" % handed
        assert not s.windows(r"^one\.png"), "the double click opened the picture here as well"

        # The FITS range: ten rows of 1,000 to 3,700 in steps of 300 (the reader measures
        # every hundredth sample: each row's first) open as ten greys from black to white,
        # in steps of a ninth. The mean and a deviation below to three above would give
        # the rows from 0 to 64 % grey, the lowest two black.
        stars = os.path.join(s.work, "stars.fits")
        samples = [1000 + 300 * r for r in range(10)]
        write_fits(stars, samples, 100)
        sky = open_through_file_menu(s, browser, stars, r"^stars\.fits")
        with Image.open(save_as(s, sky, "stars.png")) as saved:
            top = 65535 if saved.mode.startswith("I") else 255
            greys = [saved.getpixel((50, y)) / top for y in range(10)]
        if greys[0] > greys[-1]:
            greys.reverse()
        expected = [(v - samples[0]) / (samples[-1] - samples[0]) for v in samples]
        assert all(abs(g - e) < 0.02 for g, e in zip(greys, expected)), \
            "with \"Smallest to Largest Value\" the FITS rows show %s, not %s" % (
                ["%.2f" % g for g in greys], ["%.2f" % e for e in expected])
        quit_program(s, browser, app)
        print("%d menus stored and shown after a relaunch; the item view %.0f light, then %.0f dark; the FITS "
              "rows black to white" % (len(POPUPS), light, dark))


if __name__ == "__main__":
    main(journey)
