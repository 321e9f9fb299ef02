"""Dragging the image window's bottom bar moves the window: the mouse pressed on the bar
between its controls and dragged by (150, 100) moves the window's inside by as much (read
back with xwininfo), its size unchanged."""

import os

from journey import Session, full_size, main, wait_until


def journey():
    from PIL import Image
    with Session(1920, 1080) as s:
        side = (800, 600) if full_size() else (200, 150)
        picture = os.path.join(s.work, "bar.png")
        Image.new("RGB", side, (40, 90, 140)).save(picture)
        s.launch(picture)
        win = s.wait_window(r"^bar\.png")
        s.activate(win)
        x, y, w, h = wait_until(lambda: s.geometry(win) if s.geometry(win)[2] > 0 else None, 30, "the window mapped")
        # The bar's bottom row, past the controls' margins, a third of the way in.
        bx, by = x + w // 3, y + h - 1
        s.run(["xdotool", "mousemove", "--sync", str(bx), str(by), "mousedown", "1"])
        for step in range(1, 11):
            s.run(["xdotool", "mousemove", "--sync", str(bx + 15 * step), str(by - 10 * step)])
        s.run(["xdotool", "mouseup", "1"])
        wait_until(lambda: s.geometry(win) == (x + 150, y - 100, w, h), 30,
                   "the window moved by the drag: %s from %s" % (s.geometry(win), (x, y, w, h)))


if __name__ == "__main__":
    main(journey)
