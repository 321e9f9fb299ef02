"""Window > Animation on a 40-frame GIF made by ImageMagick: dragging the second frame's
thumbnail to the end of the strip moves that frame to the end (the window shows the
edited mark, as the move has no undo step), the delay typed as 0.1234 s is kept as
12 centiseconds for the current frame (ImageMagick's identify reads the saved file), the
frames' order read back by Pillow is the new one, and on a one-frame GIF Remove Frame is
disabled."""

import os

from journey import Session, extents, full_size, is_enabled, main, save_as, text, wait_until

COUNT = 40


def colour(i):
    return ((i * 6) % 256, 255 - (i * 6) % 256, (i * 53) % 256)


def nearest(rgb):
    return min(range(COUNT), key=lambda i: sum((a - b) ** 2 for a, b in zip(colour(i), rgb)))


def shown(s, win, title):
    """The palette's window: the palettes wait hidden while the program has no active
    window (as focus passes from one window to another on a busy display) and come back
    when the image window is active again."""
    def up():
        found = s.windows(title)
        if not found:
            s.activate(win)
        return found and found[0]
    return wait_until(up, 30, "the palette %s to show" % title, interval=0.2)


def journey():
    from PIL import Image, ImageSequence
    # Tall narrow frames, so the whole strip fits on the screen.
    width, height = (200, 800) if full_size() else (20, 80)
    with Session(accessibility=True) as s:
        film = os.path.join(s.work, "film.gif")
        argv = ["convert", "-delay", "10", "-size", "%dx%d" % (width, height)]
        for i in range(COUNT):
            argv.append("xc:rgb(%d,%d,%d)" % colour(i))
        s.run(argv + ["-loop", "0", film])
        one = os.path.join(s.work, "one.gif")
        s.run(["convert", "-size", "%dx%d" % (width, height), "xc:rgb(200,40,40)", one])

        s.launch(film, one)
        win = s.wait_window(r"^film\.gif")
        single = s.wait_window(r"^one\.gif")
        s.menu(win, "Window", "Animation")
        palette = s.wait_window("^Animation$")
        s.run(["xdotool", "windowsize", "--sync", str(palette), "1500", "260"])
        strip = s.wait_control(palette, name="Frames")
        remove = s.wait_control(palette, name="Remove Frame", role="push button")
        wait_until(lambda: is_enabled(remove), 30, "Remove Frame to be enabled for 40 frames")

        def slots():
            shown(s, win, "^Animation$")
            x, y, w, h = extents(strip)
            return (x, y, w, h) if w >= COUNT * 4 and h > 20 else None
        x, y, w, h = wait_until(slots, 30, "the strip of 40 thumbnails")
        slot = w / COUNT
        assert x + w <= s.width, "the strip does not fit on the screen: %s" % ((x, y, w, h),)
        cy = y + h // 2
        start = int(x + 1.5 * slot)
        end = int(x + (COUNT - 0.5) * slot)
        # Pressed and moved at once: a drag starts only when it follows the press quickly.
        s.run(["xdotool", "mousemove", "--sync", str(start), str(cy), "mousedown", "1",
               "mousemove", str(start + 6), str(cy)])
        steps = 30
        for k in range(1, steps + 1):
            s.run(["xdotool", "mousemove", "--sync", str(int(start + (end - start) * k / steps)), str(cy)])
        s.run(["xdotool", "mousemove", "--sync", str(end), str(cy + 1), "mouseup", "1"])
        # The move cannot be undone, but it is an unsaved change all the same.
        wait_until(lambda: "*" in s.title(win), 30, "the window to show the edited mark after the move")

        shown(s, win, "^Animation$")
        field = s.wait_control(palette, name="Delay", role="text")
        fx, fy, fw, fh = extents(field)
        s.run(["xdotool", "mousemove", "--sync", str(fx + fw // 2), str(fy + fh // 2), "click", "1"])
        s.run(["xdotool", "key", "--clearmodifiers", "ctrl+a"])
        s.run(["xdotool", "type", "--clearmodifiers", "--delay", "20", "0.1234"])
        s.run(["xdotool", "key", "--clearmodifiers", "Tab"])
        wait_until(lambda: text(field) == "0.123", 30, "the delay field to show 0.123 (it shows %r)" % text(field))

        saved = save_as(s, win, "moved.gif", leave=(palette, single))
        delays = s.run(["identify", "-format", "%T\n", saved]).split()
        # The moved frame stays current: it carries the typed delay.
        assert delays == ["10"] * (COUNT - 1) + ["12"], delays
        with Image.open(saved) as im:
            order = [nearest(f.convert("RGB").getpixel((width // 2, height // 2))) for f in ImageSequence.Iterator(im)]
        assert order == [0] + list(range(2, COUNT)) + [1], order

        # A one-frame GIF has no frame to spare.
        s.activate(single)
        wait_until(lambda: not is_enabled(remove), 30, "Remove Frame to be disabled for one frame")


if __name__ == "__main__":
    main(journey)
