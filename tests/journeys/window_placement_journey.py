"""Where windows open: pictures opened together cascade instead of covering each other,
and a camera-size picture opens fitted to the screen's free area (a 6,000 x 4,000 picture
on a 1,920 x 1,080 screen fills its height, not a sixth of the width), checked on screen."""

import os

from journey import Session, full_size, main


COLOUR = (90, 120, 150)


def journey():
    from PIL import Image
    with Session(1920, 1080) as s:
        big_size = (6000, 4000) if full_size() else (3000, 2000)
        big = os.path.join(s.work, "big.png")
        Image.new("RGB", big_size, COLOUR).save(big)
        small = []
        for name in ("one.png", "two.png"):
            path = os.path.join(s.work, name)
            Image.new("RGB", (300, 200), (200, 60, 30)).save(path)
            small.append(path)
        s.launch(big, *small)
        windows = [s.wait_window(name) for name in ("big.png", "one.png", "two.png")]
        corners = [s.geometry(w)[:2] for w in windows]
        assert len(set(corners)) == 3, "windows opened together share a corner: %s" % corners

        # The picture's height on screen: the fit leaves only the window's own bars.
        s.activate(windows[0])
        x, y, w, h = s.geometry(windows[0])
        shot = Image.open(s.screenshot(os.path.join(s.dir, "screen.png"))).convert("RGB")
        column = x + w // 2
        rows = [r for r in range(y, min(y + h, shot.height)) if shot.getpixel((column, r)) == COLOUR]
        shown = len(rows)
        expected = 1080 * 0.85  # the screen's height less the menu, rulers and bottom bar
        assert shown >= expected, "the picture shows %d pixels tall in a %dx%d window" % (shown, w, h)
        assert y + h <= 1080 and x + w <= 1920, "the window leaves the screen: %s" % ((x, y, w, h),)


if __name__ == "__main__":
    main(journey)
