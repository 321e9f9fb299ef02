"""The stamp takes its source from a Ctrl+click (Alt+click is the window manager's): on a
PNG with a checked left part and a white right part, Tools > Stamp, Ctrl+click in the
checks, then a short stroke on the white. Saved, the file (Pillow) holds at the stroke
the picture's pixels at the source, offset as the click and the stroke's start are."""

import os

from journey import Session, main, press_drag, wait_saved, wait_steady, wait_until

FRAME = (255, 0, 255)
WIDTH, HEIGHT = 300, 200
SOURCE, TARGET = (60, 100), (210, 100)


def checks(x, y):
    return (30, 90, 200) if (x // 10 + y // 10) % 2 else (230, 180, 20)


def frame_box(s, win):
    """The picture's frame in a screenshot of the window: (x0, y0) of the picture's first
    pixel, or None while it does not show whole."""
    from PIL import Image
    import numpy as np
    a = np.asarray(Image.open(s.screenshot(os.path.join(s.dir, "window.png"), win)).convert("RGB")).astype(int)
    ys, xs = np.nonzero(abs(a - np.array(FRAME)).sum(-1) <= 6)
    if len(xs) < 100 or xs.max() + 1 - xs.min() != WIDTH or ys.max() + 1 - ys.min() != HEIGHT:
        return None
    return xs.min(), ys.min()


def journey():
    from PIL import Image
    with Session(accessibility=True) as s:
        png = os.path.join(s.work, "checks.png")
        im = Image.new("RGB", (WIDTH, HEIGHT), (255, 255, 255))
        for y in range(HEIGHT):
            for x in range(WIDTH):
                if x < 2 or y < 2 or x >= WIDTH - 2 or y >= HEIGHT - 2:
                    im.putpixel((x, y), FRAME)
                elif x < WIDTH // 2:
                    im.putpixel((x, y), checks(x, y))
        im.save(png)
        s.launch(png)
        win = s.wait_window(r"^checks\.png")
        left, top = wait_steady(lambda: frame_box(s, win), 90, "the whole picture on the screen at 100 %")
        s.menu(win, "Tools", "Stamp")
        wx, wy, _, _ = s.geometry(win)
        at = lambda p: (wx + left + p[0], wy + top + p[1])
        s.activate(win)
        sx, sy = at(SOURCE)
        s.run(["xdotool", "mousemove", "--sync", str(sx), str(sy), "keydown", "ctrl", "click", "1", "keyup", "ctrl"])
        tx, ty = at(TARGET)
        press_drag(s, (tx, ty), (tx + 20, ty), steps=10)
        wait_until(lambda: "*" in s.title(win), 30, "the edited mark after the stamp's stroke")
        before = os.stat(png).st_mtime_ns
        s.key(win, "ctrl+s")
        wait_saved(s, win, png, before)
        with Image.open(png) as saved:
            saved = saved.convert("RGB")
            dx = TARGET[0] - SOURCE[0]
            cloned = [(x, saved.getpixel((x, TARGET[1])), checks(x - dx, TARGET[1])) for x in range(TARGET[0], TARGET[0] + 21)]
        wrong = [(x, got, want) for x, got, want in cloned if got != want]
        assert not wrong, "the stroke does not hold the source's pixels: %s" % wrong[:5]


if __name__ == "__main__":
    main(journey)
