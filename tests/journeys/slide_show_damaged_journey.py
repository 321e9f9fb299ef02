"""The browser's Image > Slide Show over a folder whose second picture is a PNG cut to
55 %: the Right arrow steps from the first picture to the cut one, shown as the
broken-picture mark on the black screen (never its decoded part, never behind an alert),
and on to the third picture, pixel for pixel; no dialog opens on the way."""

import os

import numpy as np
from PIL import Image

from journey import Session, main, wait_until
from slide_show_journey import menu_enabled


def journey():
    with Session(accessibility=True) as s:
        folder = os.path.join(s.work, "show")
        os.makedirs(folder)
        w, h = 400, 300
        yy, xx = np.mgrid[0:h, 0:w]
        first = np.stack([xx * 255 // (w - 1), yy * 255 // (h - 1), np.full_like(xx, 128)], axis=2).astype(np.uint8)
        third = np.zeros((h, w, 3), np.uint8)
        third[:, :] = (30, 200, 90)
        Image.fromarray(first, "RGB").save(os.path.join(folder, "img01.png"))
        # The cut picture: its first rows (bright red) decode, the rest is missing.
        cut = os.path.join(folder, "img02.png")
        noise = np.random.default_rng(7).integers(0, 256, (h, w, 3), dtype=np.uint8)
        noise[: h // 3] = (250, 20, 20)
        Image.fromarray(noise, "RGB").save(cut)
        with open(cut, "rb") as f:
            data = f.read()
        with open(cut, "wb") as f:
            f.write(data[: len(data) * 55 // 100])
        Image.fromarray(third, "RGB").save(os.path.join(folder, "img03.png"))

        app = s.launch("-browser", folder, "-ODSlideShowEnhanceWithVelcronDontShow", "YES",
                       "-ODSlideShowSlideDuration", "60")
        gone = lambda: "the program ended" if app.poll() is not None else None
        browser = s.wait_window("^show$")
        x0, y0 = (s.width - w) // 2, (s.height - h) // 2

        def screen():
            with Image.open(s.screenshot(os.path.join(s.dir, "screen.png"))) as im:
                return np.asarray(im.convert("RGB")).astype(int)

        def shows(picture):
            return np.array_equal(screen()[y0:y0 + h, x0:x0 + w], picture)

        def no_dialog():
            dialogs = [s.title(d) for d in s.app_windows() if "DIALOG" in s.window_type(d)]
            return "a dialog opened: %s" % dialogs if dialogs else None

        wait_until(lambda: menu_enabled(s, browser), 60, "Image > Slide Show to be enabled", interval=0.3)
        s.menu(browser, "Image", "Slide Show")
        show = s.wait_window("^Slide Show$")
        wait_until(lambda: shows(first), 60, "the first slide", interval=0.2, doomed=gone)

        def broken_mark():
            """The slide of the cut file: something drawn on the black screen, neither the
            first picture nor the red rows that did decode."""
            px = screen()
            middle = px[y0:y0 + h, x0:x0 + w]
            drawn = (px.max(axis=2) > 40).sum()
            red = ((px[..., 0] > 200) & (px[..., 1] < 60) & (px[..., 2] < 60)).sum()
            return drawn > 500 and red < 500 and not np.array_equal(middle, first)
        s.key(show, "Right")
        wait_until(broken_mark, 60, "the broken-picture mark of the cut file", interval=0.2,
                   doomed=lambda: gone() or no_dialog())
        s.key(show, "Right")
        wait_until(lambda: shows(third), 60, "the third slide", interval=0.2, doomed=lambda: gone() or no_dialog())
        assert no_dialog() is None, no_dialog()
        s.key(show, "Escape")
        s.wait_no_window("^Slide Show$")


if __name__ == "__main__":
    main(journey)
