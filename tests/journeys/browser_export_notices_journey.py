"""The ends of the browser's background exports as the desktop hears them: a few camera
photos selected with Shift and the arrow key, File > Export > DCF Folder… into a card
(DCIM/100PHOTO fills; Pillow opens each picture) and File > Export > Apple TV… into a
folder (the A000000… copies): a notification server on the journey's own session bus,
watched by dbus-monitor, is told "Export DCF" with "Exported to" and the numbered folder,
then "Export for Apple TV" with the chosen folder."""

import os
import re

import photos
from browser_card_exports_journey import caption_with
from journey import (Session, fill_folder_panel, full_size, idle_before, main, require_tools, serve_on_session_bus,
                     wait_until)
from quick_convert_journey import NOTIFICATION_SERVER


def pictures_in(folder, count):
    """The folder holds count pictures that Pillow reads whole."""
    if not os.path.isdir(folder):
        return False
    names = [n for n in os.listdir(folder) if not n.startswith(".")]
    return len(names) == count and photos.pictures_whole(folder, names)


def export_into(s, browser, item, title, folder):
    s.activate(browser)
    s.menu(browser, "File", "Export", item)
    pattern = "^" + re.escape(title) + "$"
    fill_folder_panel(s, s.wait_window(pattern, 30), pattern, folder)


def journey():
    require_tools("dbus-monitor", "gdbus")
    count, chosen = (60, 12) if full_size() else (12, 4)
    with Session(accessibility=True) as s:
        folder = os.path.join(s.home, "Pictures", "trip")
        # The selected photos are files of their own (the rest share them by hard links): a
        # selection takes each file once.
        photos.camera_folder(folder, count, (1600, 1200) if full_size() else (640, 480), distinct=chosen)
        told = serve_on_session_bus(s, "org.freedesktop.Notifications", NOTIFICATION_SERVER,
                                    "org.freedesktop.Notifications")
        card = os.path.join(s.home, "Card")
        tv = os.path.join(s.home, "For TV")
        os.makedirs(card)
        os.makedirs(tv)

        app = s.launch("-browser", folder)
        browser = s.wait_front_window("^trip$", min_width=800)
        photos.click_first_thumbnail(s, browser)
        for _ in range(chosen - 1):
            s.key(browser, "shift+Right")
        wait_until(lambda: caption_with(s, browser, r"\(#%d\) selected of %d" % (chosen, count)), 60,
                   "%d selected" % chosen)

        export_into(s, browser, "DCF Folder\u2026", "Select a Folder : Exporting DCF\u2026", card)
        numbered = os.path.join(card, "DCIM", "100PHOTO")
        wait_until(lambda: pictures_in(numbered, chosen), 300, "%d pictures in 100PHOTO" % chosen, interval=0.5,
                   doomed=idle_before(s, lambda: pictures_in(numbered, chosen), "%d pictures in 100PHOTO" % chosen))
        wait_until(lambda: told("member=Notify", "Export DCF", "Exported to", numbered), 60,
                   "the notification \"Export DCF\" naming %s" % numbered)

        export_into(s, browser, "Apple TV\u2026", "Select a Folder : Exporting for Apple TV\u2026", tv)
        wait_until(lambda: pictures_in(tv, chosen), 300, "%d pictures for the TV" % chosen, interval=0.5)
        copies = sorted(n for n in os.listdir(tv) if not n.startswith("."))
        assert copies == ["A%06d.jpg" % i for i in range(chosen)], copies
        wait_until(lambda: told("member=Notify", "Export for Apple TV", "Exported to \"%s\"" % tv), 60,
                   "the notification \"Export for Apple TV\" naming %s" % tv)

        photos.quit_program(s, browser, app)


if __name__ == "__main__":
    main(journey)
