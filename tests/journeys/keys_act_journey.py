"""Keys always act: the Edit menu opened while there is nothing to undo or redo shows Undo
and Redo disabled, and once closed, an edit made through a menu is undone by Ctrl+Z and
redone by Ctrl+Shift+Z (the picture on the screen and the title's edited mark follow, and
the picture saved after each is the original's or the inverse's, every pixel of it)."""

import os

from journey import Session, full_size, is_enabled, main, save_as, wait_until


def centre_colour(s, win):
    from PIL import Image
    shot = s.screenshot(os.path.join(s.dir, "window.png"), win)
    im = Image.open(shot).convert("RGB")
    return im.getpixel((im.width // 2, im.height // 2))


def near(a, b, tolerance=3):
    return all(abs(x - y) <= tolerance for x, y in zip(a, b))


def differences(saved, expected):
    """Where and how far the saved picture differs from the expected one: None when every
    pixel is the same."""
    from PIL import Image, ImageChops
    a = Image.open(saved).convert("RGB")
    if a.size != expected.size:
        return "the saved picture is %s, not %s" % (a.size, expected.size)
    diff = ImageChops.difference(a, expected)
    box = diff.getbbox()
    if box is None:
        return None
    return "pixels differ within %s by up to %d" % (box, max(hi for _, hi in diff.getextrema()))


def journey():
    from PIL import Image
    width, height = (4000, 3000) if full_size() else (96, 72)
    colour, inverse = (200, 40, 90), (55, 215, 165)
    with Session(accessibility=True) as s:
        path = os.path.join(s.work, "keys.png")
        im = Image.new("RGB", (width, height), colour)
        for x in range(12):
            for y in range(9):
                im.putpixel((x, y), (10, 250, 30))
        im.save(path)
        s.launch(path)
        win = s.wait_window(r"keys\.png")
        wait_until(lambda: near(centre_colour(s, win), colour), 60, "the picture on the screen")

        # Nothing to undo or redo while the Edit menu is open.
        s.menu(win, "Edit")
        undo = s.wait_control(win, name="Undo", role="menu item", menus=True)
        redo = s.wait_control(win, name="Redo", role="menu item", menus=True)
        assert not is_enabled(undo) and not is_enabled(redo), "Undo or Redo enabled with nothing to undo"
        s.key(None, "Escape")

        s.menu(win, "Adjust", "Invert")
        wait_until(lambda: "*" in s.title(win), 60, "the edited mark after Invert")
        wait_until(lambda: near(centre_colour(s, win), inverse), 60, "the inverted picture on the screen")

        s.key(win, "ctrl+z")
        wait_until(lambda: "*" not in s.title(win), 30, "Ctrl+Z to undo the edit (the edited mark to go)")
        wait_until(lambda: near(centre_colour(s, win), colour), 30, "the picture as it was after Ctrl+Z")
        wrong = differences(save_as(s, win, "undone.png"), im)
        assert wrong is None, "after Ctrl+Z the picture is not the original: " + wrong

        win = s.wait_window(r"undone\.png")
        s.key(win, "ctrl+shift+z")
        wait_until(lambda: "*" in s.title(win), 30, "Ctrl+Shift+Z to redo the edit")
        wait_until(lambda: near(centre_colour(s, win), inverse), 30, "the inverted picture after Ctrl+Shift+Z")
        from PIL import ImageChops
        wrong = differences(save_as(s, win, "redone.png"), ImageChops.invert(im))
        assert wrong is None, "after Ctrl+Shift+Z the picture is not the inverse: " + wrong


if __name__ == "__main__":
    main(journey)
