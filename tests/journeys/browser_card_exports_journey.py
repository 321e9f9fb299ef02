"""The browser over a camera folder of photos dated across two years, as a user prepares
a card and tidies the folder: 50 photos selected with Shift and the arrow key, File >
Export > DCF Folder… into a card whose DCIM already holds 100PHOTO and 101PHOTO fills a
new 102PHOTO with 50 pictures Pillow opens; Edit > Save Selection… writes the folder and
the 50 paths, and Edit > Open Selection… in a new browser window selects the same 50
(its caption says so); the toolbar's slide-show pop-up's "Random Slide Show" starts a
show and leaves the stored sort order as it was; File > Sort into Subfolders > By Date
moves the 50 into the year / month / day tree that exiftool names from their dates (the
leading blanks and month names of the factory settings switched off)."""

import os
import plistlib
import re
import subprocess

from PIL import Image

import photos
from journey import (Session, extents, fill_folder_panel, full_size, idle_before, main, require_tools,
                     stored_preferences, text, wait_until)

DCF_PANEL = "^Select a Folder : Exporting DCF\u2026$"


def caption_with(s, window, pattern):
    for label in s.controls(window, role="label"):
        if re.search(pattern, text(label) or ""):
            return label
    return None


def journey():
    require_tools("exiftool")
    count, size = (400, (4000, 3000)) if full_size() else (60, (800, 600))
    with Session(accessibility=True) as s:
        folder = os.path.join(s.home, "Pictures", "card")
        names = photos.camera_folder(folder, count, size)
        photos.set_capture_dates(folder, names, lambda i: "%04d:%02d:%02d 10:00:00" % (2019 + i % 2, 1 + i % 12,
                                                                                     1 + (i * 5) % 28), s.work)
        card = os.path.join(s.home, "Card")
        for taken in ("100PHOTO", "101PHOTO"):
            os.makedirs(os.path.join(card, "DCIM", taken))

        # Plain numbers for the date folders (the factory settings pad them with blanks
        # and add the month's name); no question before the show (its window is titled
        # "Slide Show" too, and the show starts after it whatever the answer).
        preferences = os.path.join(s.home, ".config", "Ordalith")
        os.makedirs(preferences, exist_ok=True)
        with open(os.path.join(preferences, "com.quenbright.ordalith9.plist"), "wb") as f:
            plistlib.dump({"ODImageCaptureLeadingSpaces": False, "ODImageCaptureLeadingZeros": False,
                           "ODImageCaptureAddMonthName": False, "ODSlideShowEnhanceWithVelcronDontShow": True}, f)

        app = s.launch("-browser", folder)
        browser = s.wait_front_window("^card$", min_width=800)
        photos.click_first_thumbnail(s, browser)
        for _ in range(49):
            s.key(browser, "shift+Right")
        wait_until(lambda: caption_with(s, browser, r"\(#50\) selected of %d" % count), 60, "50 selected")
        chosen = names[:50]

        # The card: the next free number's folder, filled with the 50 pictures.
        s.menu(browser, "File", "Export", "DCF Folder\u2026")
        fill_folder_panel(s, s.wait_window(DCF_PANEL, 30), DCF_PANEL, card)
        numbered = os.path.join(card, "DCIM", "102PHOTO")

        def filled():
            if not os.path.isdir(numbered) or len(os.listdir(numbered)) != 50:
                return False
            try:
                for name in os.listdir(numbered):
                    with Image.open(os.path.join(numbered, name)) as im:
                        im.load()
                return True
            except (OSError, SyntaxError):
                return False
        wait_until(filled, 600, "50 pictures in 102PHOTO", interval=1.0,
                   doomed=idle_before(s, filled, "50 pictures in 102PHOTO"))
        assert sorted(os.listdir(os.path.join(card, "DCIM"))) == ["100PHOTO", "101PHOTO", "102PHOTO"]
        assert not os.listdir(os.path.join(card, "DCIM", "101PHOTO"))

        # The selection saved and put back in a new window.
        saved = os.path.join(s.work, "fifty.txt")
        s.menu(browser, "Edit", "Save Selection\u2026")
        fill_folder_panel(s, s.wait_window("^Save Selection$", 30), "^Save Selection$", saved)
        wait_until(lambda: os.path.exists(saved), 30, "the saved selection",
                   doomed=idle_before(s, lambda: os.path.exists(saved), "the saved selection"))
        with open(saved, encoding="utf-8") as f:
            lines = f.read().split("\n")
        assert lines[0] == "base path:" + folder, lines[0]
        assert lines[-1] == "" and sorted(lines[1:-1]) == [os.path.join(folder, n) for n in chosen], lines[:3]

        # A browser of another folder goes to the saved folder and selects the 50 there.
        elsewhere = os.path.join(s.home, "Pictures", "elsewhere")
        os.makedirs(elsewhere)
        second = s.launch("-browser", elsewhere)
        other = s.wait_front_window("^elsewhere$", min_width=800)
        s.menu(other, "Edit", "Open Selection\u2026")
        fill_folder_panel(s, s.wait_window("^Select a Saved Selection$", 30), "^Select a Saved Selection$", saved)
        wait_until(lambda: caption_with(s, other, r"\(#50\) selected of %d" % count), 60, "the 50 put back")
        assert s.title(other) == "card", s.title(other)
        s.activate(other)
        s.key_until(other, "alt+F4", lambda: other not in s.windows("^card$"), "the second window closed")
        if second.poll() is None and second.pid != app.pid:
            s.wait_exit(second, 60)

        # A random show from the toolbar's pop-up leaves the sort order stored before.
        before = stored_preferences(s).get("ODSlideShowFileSortMode")
        s.activate(browser)
        popup = s.wait_control(browser, name="^Slide Show$", role="push button")
        # The arrow at the pop-up's right end opens its menu (the picture starts a show).
        x, y, w, h = extents(popup)
        before_menu = set(s.app_windows())
        s.click(x + w - 4, y + h // 2)
        wait_until(lambda: set(s.app_windows()) - before_menu, 20, "the slide-show pop-up's menu")
        # Its second entry, "Random Slide Show".
        s.key(None, "Down")
        s.key(None, "Down")
        s.key(None, "Return")
        # The show is the full-screen "Slide Show" window; the Velcron question shares the
        # title, and Escape on it leaves the show to come up later, in front of the browser.
        def full_screen_show():
            for window in s.windows("^Slide Show$"):
                try:
                    _, _, width, height = s.geometry(window)
                    if width >= s.width and height >= s.height:
                        return window
                except RuntimeError:
                    pass  # gone between the listing and the question
            return None

        def question():
            if s.controls("^Slide Show$", name="^Do not show this message again$", role="check box", limit=1):
                return "the Velcron question is up instead of the show"
            return None
        show = wait_until(full_screen_show, 60, "the full-screen slide show", interval=0.2, doomed=question)
        s.key(show, "Escape")
        s.wait_no_window("^Slide Show$", 60)

        # The 50 into their dates' tree, as exiftool names it.
        expected = subprocess.run(["exiftool", "-q", "-d", "%Y/%-m/%-d", "-p", "$DateTimeOriginal/$FileName"] +
                                  [os.path.join(folder, n) for n in chosen], capture_output=True, text=True,
                                  check=True).stdout.split()
        s.activate(browser)
        s.menu(browser, "File", "Sort into Subfolders", "By Date")

        def moved():
            found = []
            for root, _, files in os.walk(folder):
                found += [os.path.relpath(os.path.join(root, f), folder) for f in files if root != folder]
            return sorted(found)
        try:
            wait_until(lambda: moved() == sorted(expected), 120, "the 50 in their date folders", interval=0.5)
        except TimeoutError:
            raise AssertionError("moved %r, expected %r" % (moved()[:5], sorted(expected)[:5]))
        assert len([n for n in os.listdir(folder) if n.endswith(".jpg")]) == count - 50

        photos.quit_program(s, browser, app)
        # Written with the preferences: the random start, and the sort order untouched.
        stored = stored_preferences(s)
        assert stored.get("ODSlideShowLastUseRandomOrder") is True, stored.get("ODSlideShowLastUseRandomOrder")
        assert stored.get("ODSlideShowFileSortMode") == before, (stored.get("ODSlideShowFileSortMode"), before)
        assert stored.get("ODSlideShowFileSortDirection") is None


if __name__ == "__main__":
    main(journey)
