"""File > Slide Show… shows the pictures of the folder chosen in its panel: the first one
fills the middle of the black screen pixel for pixel; Escape ends the show, after which
File > Continue Slide Show takes it up again."""

import os
import plistlib

from journey import Session, fill_folder_panel, full_size, is_enabled, main, wait_until, window_gone

PANEL = "^Select a Folder : Slide Show$"


def journey():
    import numpy as np
    from PIL import Image
    with Session(accessibility=True) as s:
        folder = os.path.join(s.work, "show")
        os.makedirs(folder)
        w, h = (640, 480) if full_size() else (320, 240)
        yy, xx = np.mgrid[0:h, 0:w]
        first = np.stack([xx * 255 // (w - 1), yy * 255 // (h - 1), np.full_like(xx, 128)], axis=2).astype(np.uint8)
        Image.fromarray(first, "RGB").save(os.path.join(folder, "img01.png"))
        Image.fromarray(np.full((h, w, 3), (30, 200, 90), np.uint8), "RGB").save(os.path.join(folder, "img02.png"))

        prefs = os.path.join(s.home, ".config", "Ordalith")
        os.makedirs(prefs, exist_ok=True)
        with open(os.path.join(prefs, "com.quenbright.ordalith9.plist"), "wb") as f:
            plistlib.dump({"ODSlideShowEnhanceWithVelcronDontShow": True, "ODSlideShowSlideDuration": 60}, f)
        s.launch()
        menu_window = s.wait_window("^Ordalith$")
        s.activate(menu_window)
        s.menu(menu_window, "File", "Slide Show\u2026")
        panel = wait_until(lambda: s.windows(PANEL), 60, "the folder panel", interval=0.5)[0]
        fill_folder_panel(s, panel, PANEL, folder)
        show = s.wait_window("^Slide Show$")
        x0, y0 = (s.width - w) // 2, (s.height - h) // 2

        def shows_first():
            with Image.open(s.screenshot(os.path.join(s.dir, "screen.png"))) as im:
                px = np.asarray(im.convert("RGB")).astype(int)
            return np.array_equal(px[y0:y0 + h, x0:x0 + w], first)

        wait_until(shows_first, 60, "the first slide on the screen", interval=0.2,
                   doomed=window_gone(s, "^Slide Show$", "the show's window"))
        s.key(show, "Escape")
        s.wait_no_window("^Slide Show$")

        menu_window = s.wait_window("^Ordalith$")
        s.activate(menu_window)
        s.menu(menu_window, "File")
        resume = s.wait_control(menu_window, name="Continue Slide Show", role="menu item", menus=True)
        assert is_enabled(resume), "File > Continue Slide Show is disabled after the show ended"
        s.key(None, "Escape")
        s.menu(menu_window, "File", "Continue Slide Show")
        s.wait_window("^Slide Show$")


if __name__ == "__main__":
    main(journey)
