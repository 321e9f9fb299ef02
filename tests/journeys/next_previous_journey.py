"""Previous and next image from the keyboard: in a folder of three Pillow pictures (and a
subfolder), Ctrl+Right steps to the next file and from the last one wraps to the first,
Ctrl+Left steps back. The window's title (read by xdotool) names the file shown and the
screen (read by Pillow) shows that file's colour."""

import os

from journey import Session, full_size, main, wait_until

COLOURS = {"a.png": (220, 40, 40), "b.png": (40, 200, 60), "c.png": (40, 60, 220)}


def shows_colour(s, win, colour):
    from PIL import Image
    x, y, w, h = s.geometry(win)
    shot = Image.open(s.screenshot(os.path.join(s.dir, "screen.png"))).convert("RGB")
    view = shot.crop((x, y, x + w, y + h))
    px = view.load()
    hits = sum(1 for yy in range(0, view.size[1], 4) for xx in range(0, view.size[0], 4)
               if all(abs(a - b) <= 8 for a, b in zip(px[xx, yy], colour)))
    return hits > 100


def journey():
    from PIL import Image
    side = 900 if full_size() else 300
    with Session() as s:
        for name, colour in COLOURS.items():
            Image.new("RGB", (side, side * 2 // 3), colour).save(os.path.join(s.work, name))
        os.makedirs(os.path.join(s.work, "d"))
        s.launch(os.path.join(s.work, "b.png"))
        win = s.wait_front_window(r"b\.png")
        wait_until(lambda: shows_colour(s, win, COLOURS["b.png"]), 30, "b.png on the screen")

        for key, name in (("ctrl+Right", "c.png"), ("ctrl+Right", "a.png"), ("ctrl+Left", "c.png"),
                          ("ctrl+Left", "b.png")):
            s.key(win, key)
            s.wait_title(win, r"^" + name.replace(".", r"\.") + r"\b")
            wait_until(lambda: shows_colour(s, win, COLOURS[name]), 30, "%s on the screen after %s" % (name, key))


if __name__ == "__main__":
    main(journey)
