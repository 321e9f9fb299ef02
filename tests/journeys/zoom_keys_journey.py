"""Zoom keys: Ctrl+1 shows the picture at 100 %, Ctrl++ and Ctrl+= zoom in, Ctrl+- zooms out,
Ctrl+0 fits the picture to the window, and Ctrl with the wheel zooms about the pointer
(the mark under the pointer stays under it). The zoom the bottom bar shows follows each
key, and the picture on the screen has the size that zoom gives it."""

import os
import re

from journey import Session, full_size, main, text, wait_until

COLOUR, MARK = (200, 40, 90), (20, 60, 230)


def shown_zoom(s, win):
    field = s.control(win, role="text", index=0)
    value = text(field) or ""
    m = re.match(r"\s*([0-9]+(?:[.,][0-9]+)?)\s*%", value)
    return float(m.group(1).replace(",", ".")) if m else None


def screen(s):
    from PIL import Image
    return Image.open(s.screenshot(os.path.join(s.dir, "screen.png"))).convert("RGB")


def pixels_of(im, colour, tolerance=6):
    """The bounding box and count of the pixels of the colour."""
    import numpy
    a = numpy.asarray(im).astype(int)
    hit = (abs(a - numpy.array(colour)).max(axis=2) <= tolerance)
    count = int(hit.sum())
    if not count:
        return None, 0
    ys, xs = numpy.nonzero(hit)
    return (int(xs.min()), int(ys.min()), int(xs.max()) + 1, int(ys.max()) + 1), count


def wait_zoom(s, win, condition, what):
    return wait_until(lambda: (lambda z: z is not None and condition(z) and z)(shown_zoom(s, win)), 30, what)


def journey():
    from PIL import Image
    # Larger than the window at 100 % even when small: zooming about the pointer scrolls.
    width, height = (4000, 3000) if full_size() else (1600, 1200)
    with Session(accessibility=True) as s:
        path = os.path.join(s.work, "zoom.png")
        im = Image.new("RGB", (width, height), COLOUR)
        mx, my, side = width * 3 // 5, height * 2 // 5, max(8, width // 16)
        im.paste(MARK, (mx, my, mx + side, my + side))
        im.paste((10, 250, 30), (0, 0, max(4, width // 40), max(3, height // 40)))
        im.save(path)
        s.launch(path)
        win = s.wait_window(r"zoom\.png")
        start = wait_zoom(s, win, lambda z: z > 0, "the zoom in the bottom bar")

        s.key(win, "ctrl+1")
        wait_zoom(s, win, lambda z: z == 100, "Ctrl+1 to show 100 %% (was %g %%)" % start)
        s.key(win, "ctrl+plus")
        wait_zoom(s, win, lambda z: z == 150, "Ctrl++ to zoom in to 150 %")
        s.key(win, "ctrl+equal")
        larger = wait_zoom(s, win, lambda z: z > 150, "Ctrl+= to zoom in again")
        s.key(win, "ctrl+minus")
        wait_zoom(s, win, lambda z: z < larger, "Ctrl+- to zoom out")

        # Fitted: the whole picture shows, at the size the zoom gives it.
        s.key(win, "ctrl+0")
        fit = wait_zoom(s, win, lambda z: z != 150, "Ctrl+0 to fit the picture to the window")
        x, y, w, h = s.geometry(win)

        def fitted():
            box, _ = pixels_of(screen(s).crop((x, y, x + w, y + h)), COLOUR)
            if box is None:
                return False
            # The bar rounds the zoom it shows (84 % for 84.4 %).
            return all(abs(shown - side * fit / 100) <= side * 0.006 + 3
                       for shown, side in ((box[2] - box[0], width), (box[3] - box[1], height)))
        wait_until(fitted, 30, "the picture to show whole at %g %%" % fit)

        # Ctrl with the wheel over the mark, at 100 %: the mark grows and stays under the pointer.
        s.key(win, "ctrl+1")
        wait_zoom(s, win, lambda z: z == 100, "Ctrl+1 to show 100 %")

        def mark_on_screen():
            box, count = pixels_of(screen(s), MARK)
            return box and count > side * side // 2 and (box, count)
        box, count = wait_until(mark_on_screen, 30, "the mark on the screen")
        px, py = (box[0] + box[2]) // 2, (box[1] + box[3]) // 2
        s.scroll(px, py, -1, modifier="ctrl")
        wait_zoom(s, win, lambda z: z == 150, "Ctrl and the wheel to zoom in to 150 %")

        def grown_under_pointer():
            shot = screen(s)
            _, now = pixels_of(shot, MARK)
            near = all(abs(a - b) <= 6 for a, b in zip(shot.getpixel((px, py)), MARK))
            return near and now > count * 1.8
        wait_until(grown_under_pointer, 30, "the mark to grow and stay under the pointer")


if __name__ == "__main__":
    main(journey)
