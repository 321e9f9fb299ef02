"""File > Slide Show… with the order set in its panel: a first slide of 2 starts the show of
the chosen folder at its second picture and the arrow steps on to the third (the middle of
the screen compared with Pillow's pictures); the setting is in the preferences file
(plistutil) after the program ends. Random order, ticked the next time, greys the
first slide out and is stored too, and the show still starts."""

import os
import plistlib

from journey import (Session, fill_folder_panel, full_size, is_checked, is_enabled, main, stored_preference, type_into,
                     wait_until, window_gone)

PANEL = "^Select a Folder : Slide Show$"
COLOURS = [(220, 40, 40), (30, 200, 90), (40, 60, 230)]


def journey():
    import numpy as np
    from PIL import Image
    with Session(accessibility=True) as s:
        folder = os.path.join(s.work, "show")
        os.makedirs(folder)
        w, h = (640, 480) if full_size() else (320, 240)
        for i, colour in enumerate(COLOURS):
            Image.new("RGB", (w, h), colour).save(os.path.join(folder, "img%02d.png" % (i + 1)))

        prefs = os.path.join(s.home, ".config", "Ordalith")
        os.makedirs(prefs, exist_ok=True)
        with open(os.path.join(prefs, "com.quenbright.ordalith9.plist"), "wb") as f:
            plistlib.dump({"ODSlideShowEnhanceWithVelcronDontShow": True, "ODSlideShowSlideDuration": 60}, f)
        app = s.launch()

        def centre():
            with Image.open(s.screenshot(os.path.join(s.dir, "screen.png"))) as im:
                px = np.asarray(im.convert("RGB")).astype(int)
            cy, cx = s.height // 2, s.width // 2
            return px[cy - 20:cy + 20, cx - 20:cx + 20].reshape(-1, 3)

        def shows(colour):
            return bool(np.all(np.abs(centre() - np.array(colour)) <= 2))

        def open_panel():
            menu_window = s.wait_window("^Ordalith$")
            s.activate(menu_window)
            s.menu(menu_window, "File", "Slide Show\u2026")
            return wait_until(lambda: s.windows(PANEL), 60, "the folder panel", interval=0.5)[0]

        def choose_folder(panel):
            # Back into the name field, which the accessory's controls took the focus from.
            s.press(s.wait_control(PANEL, role="text", index=0))
            fill_folder_panel(s, panel, PANEL, folder)

        panel = open_panel()
        start = s.wait_control(PANEL, name="Start with Slide:", role="spin button")
        type_into(s, panel, start, "2")
        choose_folder(panel)
        show = s.wait_window("^Slide Show$")
        wait_until(lambda: shows(COLOURS[1]), 60, "the second picture first on the screen", interval=0.2,
                   doomed=window_gone(s, "^Slide Show$", "the show's window"))
        s.key(show, "Right")
        wait_until(lambda: shows(COLOURS[2]), 60, "the third picture after it", interval=0.2,
                   doomed=window_gone(s, "^Slide Show$", "the show's window"))
        s.key(show, "Escape")
        s.wait_no_window("^Slide Show$")

        panel = open_panel()
        random = s.wait_control(PANEL, name="Random Order", role="check box")
        assert not is_checked(random), "random order is ticked before it was chosen"
        s.press(random)
        wait_until(lambda: not is_enabled(s.control(PANEL, name="Start with Slide:", role="spin button")), 30,
                   "the first slide greyed out in a random show")
        choose_folder(panel)
        show = s.wait_window("^Slide Show$")
        wait_until(lambda: any(shows(c) for c in COLOURS), 60, "a picture of the folder on the screen", interval=0.2,
                   doomed=window_gone(s, "^Slide Show$", "the show's window"))
        s.key(show, "Escape")
        s.wait_no_window("^Slide Show$")

        # The preferences reach their file when the program ends.
        menu_window = s.wait_window("^Ordalith$")
        s.key(menu_window, "ctrl+q")
        assert s.wait_exit(app, 60) == 0
        order, random = (stored_preference(s, k) for k in ("ODOrderForSlideShowIndex", "ODUseRandomOrderForSlideShow"))
        assert order == 2, order
        assert random is True, random


if __name__ == "__main__":
    main(journey)
