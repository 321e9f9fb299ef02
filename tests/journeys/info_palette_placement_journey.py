"""The information palette opens beside the image window where the screen has room: with
a picture fitted to the screen's height there is no room below the window, so the palette
stands right of it instead of over its scroll bar (Window > Information, by the mouse)."""

import os

from journey import Session, full_size, main, wait_until


def window_menu_x(s, win):
    """A point (screen coordinates) on the menu bar's last title ("Window"): near the
    right end of the bar's text, found on screen (dark text on the light bar); None
    while the bar is not on screen yet."""
    from PIL import Image
    x, _, w, _ = s.geometry(win)
    shot = Image.open(s.screenshot(os.path.join(s.dir, "bar.png"))).convert("L")
    # The bar: the first light row band from the top of the window's column.
    bar = next((r for r in range(0, 60) if shot.getpixel((x + w - 5, r)) > 200), None)
    if bar is None:
        return None  # the window is not drawn yet
    dark = [c for c in range(x, x + w) if any(shot.getpixel((c, r)) < 100 for r in range(bar + 2, bar + 14))]
    if not dark:
        return None
    # The bar's titles end before a wide gap of bar colour.
    last = dark[0]
    for c in dark:
        if c - last > 60:
            break
        last = c
    return last - 15, bar + 8


def journey():
    from PIL import Image
    with Session(1920, 1080) as s:
        picture = os.path.join(s.work, "tall.png")
        side = (3000, 4000) if full_size() else (750, 1000)
        Image.new("RGB", side, (90, 120, 150)).save(picture)
        s.launch(picture)
        win = s.wait_window("tall.png")
        wx, wy, ww, wh = s.geometry(win)
        s.activate(win)
        # Window > Information: the menu opened by the mouse on its title, its first item
        # chosen by the keyboard.
        mx, my = wait_until(lambda: window_menu_x(s, win), 30, "the window's menu bar drawn")
        s.click(mx, my)
        s.run(["xdotool", "key", "--clearmodifiers", "Down", "Return"])
        palette = wait_until(lambda: [w for w in s.windows("Info") if w != win], 30, "the information palette")[0]
        px, py, pw, ph = wait_until(lambda: s.geometry(palette) if s.geometry(palette)[2] > 0 else None, 10,
                                    "the palette's size")
        overlap_x = min(wx + ww, px + pw) - max(wx, px)
        overlap_y = min(wy + wh, py + ph) - max(wy, py)
        assert overlap_x <= 0 or overlap_y <= 0, \
            "the palette %s covers the window %s" % ((px, py, pw, ph), (wx, wy, ww, wh))
        assert px + pw <= 1920 and py + ph <= 1080, "the palette leaves the screen: %s" % ((px, py, pw, ph),)
        # Beside the window: its left edge at the window's right edge, the tops level
        # (within the window manager's frame).
        assert abs(px - (wx + ww)) <= 40 and abs(py - wy) <= 40, \
            "the palette %s is not beside the window %s" % ((px, py, pw, ph), (wx, wy, ww, wh))


if __name__ == "__main__":
    main(journey)
