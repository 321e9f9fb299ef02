"""ordalith -slideshow with a folder of two pictures: the first picture is shown unscaled in
the middle of a black screen, pixel for pixel; in the automatic mode, after the slide
duration and its transition, the second one
follows in its place; Escape ends the show and its window goes. Then the browser's
Image > Slide Show starts the same show of the folder it shows; a click steps to the second
slide and one more, at the end of the pass, ends it with the browser still there."""

import os

from journey import Session, full_size, main, wait_until, window_gone


def journey():
    import numpy as np
    from PIL import Image
    with Session() as s:
        folder = os.path.join(s.work, "show")
        os.makedirs(folder)
        w, h = (800, 600) if full_size() else (400, 300)
        yy, xx = np.mgrid[0:h, 0:w]
        first = np.stack([xx * 255 // (w - 1), yy * 255 // (h - 1), np.full_like(xx, 128)], axis=2).astype(np.uint8)
        second = np.zeros((h, w, 3), np.uint8)
        second[:, :] = (30, 200, 90)
        Image.fromarray(first, "RGB").save(os.path.join(folder, "img01.png"))
        Image.fromarray(second, "RGB").save(os.path.join(folder, "img02.png"))

        s.launch("-slideshow", folder, "-ODSlideShowEnhanceWithVelcronDontShow", "YES",
                 "-ODSlideShowSlideDuration", "4", "-ODSlideShowChangePictureMode", "0")
        win = s.wait_window("^Slide Show$")
        x0, y0 = (s.width - w) // 2, (s.height - h) // 2

        def screen():
            with Image.open(s.screenshot(os.path.join(s.dir, "screen.png"))) as im:
                return np.asarray(im.convert("RGB")).astype(int)

        def shows(picture):
            px = screen()
            return np.array_equal(px[y0:y0 + h, x0:x0 + w], picture)

        wait_until(lambda: shows(first), 60, "the first slide on the screen", interval=0.2,
                   doomed=window_gone(s, "^Slide Show$", "the show's window"))
        px = screen()
        outside = np.concatenate([px[:y0].reshape(-1, 3), px[y0 + h:].reshape(-1, 3),
                                  px[y0:y0 + h, :x0].reshape(-1, 3), px[y0:y0 + h, x0 + w:].reshape(-1, 3)])
        assert outside.max() == 0, "the slide's background is not black"

        # The slide show moves on by itself.
        wait_until(lambda: shows(second), 60, "the second slide on the screen", interval=0.2,
                   doomed=window_gone(s, "^Slide Show$", "the show's window"))

        s.key(win, "Escape")
        s.wait_no_window("^Slide Show$")

    with Session(accessibility=True) as s:
        folder = os.path.join(s.work, "show")
        os.makedirs(folder)
        Image.fromarray(first, "RGB").save(os.path.join(folder, "img01.png"))
        Image.fromarray(second, "RGB").save(os.path.join(folder, "img02.png"))
        s.launch("-browser", folder, "-ODSlideShowEnhanceWithVelcronDontShow", "YES",
                 "-ODSlideShowSlideDuration", "30")
        browser = s.wait_window("^show$")

        def shown_slide(picture=first):
            with Image.open(s.screenshot(os.path.join(s.dir, "screen.png"))) as im:
                px = np.asarray(im.convert("RGB")).astype(int)
            return np.array_equal(px[y0:y0 + h, x0:x0 + w], picture)

        # The command is enabled once the browser lists the pictures.
        wait_until(lambda: menu_enabled(s, browser), 60, "Image > Slide Show to be enabled", interval=0.3)
        s.menu(browser, "Image", "Slide Show")
        show = s.wait_window("^Slide Show$")
        wait_until(shown_slide, 60, "the browser's slide show on the screen", interval=0.2,
                   doomed=window_gone(s, "^Slide Show$", "the show's window"))
        # A click on the slide steps forward; at the end of the pass it ends the show.
        s.click(s.width // 2, s.height // 2, window=show)
        wait_until(lambda: shown_slide(second), 60, "the second slide after a click", interval=0.2,
                   doomed=window_gone(s, "^Slide Show$", "the show's window"))
        s.click(s.width // 2, s.height // 2, window=show)
        s.wait_no_window("^Slide Show$")
        # The browser comes back in front once the show's window has gone.
        s.wait_window("^show$", 30)


def menu_enabled(s, browser, title="^show$"):
    """Whether Image > Slide Show can be chosen: the menu is opened and closed again."""
    from journey import is_enabled, menu_items
    s.activate(browser)
    bars = s.controls(title, role="menu bar", menus=True)
    for bar in bars:
        for i in range(bar.get_child_count()):
            top = bar.get_child_at_index(i)
            if top is not None and top.get_name() == "Image":
                for item in menu_items(top):
                    if item is not None and item.get_name() == "Slide Show":
                        return is_enabled(item)
    return False


if __name__ == "__main__":
    main(journey)
