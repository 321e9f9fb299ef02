"""Preferences > Browser > Extensions, opened from an open browser's Edit > Preferences…:
"png" typed as the only extensions to show and OK make the browser list only the PNG
files of its folder: the thumbnails drawn on the screen are as many as `*.png` names
in the folder (counted by the file system, not by the program). The preferences file
holds "png" after the quit (plistutil), and the relaunched browser lists only the PNG
files again, its Extensions pane showing "png"."""

import glob
import os

import photos
from journey import Session, main, stored_preferences, text, type_into, wait_until
from preferences_sections_journey import PAGES, find_setting, open_preferences


def journey():
    from PIL import Image
    with Session(accessibility=True) as s:
        folder = os.path.join(s.work, "mixed")
        os.makedirs(folder)
        for i in range(4):
            Image.new("RGB", (160, 120), (220, 40 + i * 40, 30)).save(os.path.join(folder, "shot%d.png" % i))
        for i in range(3):
            Image.new("RGB", (160, 120), (30, 60 + i * 50, 220)).save(os.path.join(folder, "photo%d.jpg" % i), quality=90)
        pngs = len(glob.glob(os.path.join(folder, "*.png")))
        everything = len(os.listdir(folder))

        app = s.launch("-browser", folder)
        browser = s.wait_window("^mixed$")
        shot = os.path.join(s.dir, "browser.png")
        wait_until(lambda: photos.screen_drawn(s, browser, shot) == everything, 60, "all %d thumbnails" % everything)

        s.activate(browser)
        s.menu(browser, "Edit", "Preferences\u2026")
        prefs = s.wait_window("^General$")
        s.press(s.wait_control(prefs, name="Browser"))
        prefs = s.wait_window("^Browser$")
        s.press(s.wait_control(prefs, name="Extensions"))
        allow = s.wait_control(prefs, name="Only these extensions:", role="text")
        type_into(s, prefs, allow, "png")
        wait_until(lambda: text(allow) == "png", 10, "the typed extension")
        s.press(s.wait_control(prefs, name="OK", role="push button"))
        s.wait_no_window("^Browser$")

        wait_until(lambda: photos.screen_drawn(s, browser, shot) == pngs, 60,
                   "only the %d PNG thumbnails" % pngs)
        photos.quit_program(s, browser, app)
        assert stored_preferences(s).get("ODBrowserAllowList") == "png", stored_preferences(s).get("ODBrowserAllowList")

        app = s.launch("-browser", folder)
        browser = s.wait_window("^mixed$")
        wait_until(lambda: photos.screen_drawn(s, browser, shot) == pngs, 60,
                   "only the %d PNG thumbnails after the relaunch" % pngs)
        open_preferences(s, browser)
        shown = text(find_setting(s, "field", "Only these extensions:"))
        assert shown == "png", "the Extensions pane shows %r after the relaunch" % shown
        s.press(s.wait_control(PAGES, name="Cancel", role="push button"))
        s.wait_no_window(PAGES)
        photos.quit_program(s, browser, app)


if __name__ == "__main__":
    main(journey)
