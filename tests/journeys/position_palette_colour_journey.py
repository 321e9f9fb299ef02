"""With Window > Position shown and the eyedropper chosen from the Tools menu, a press
and drag over the picture shows the colour under the pointer in the palette: its HTML
field reads "#rrggbb" of the pixel that a screen grab (Pillow) finds under the pointer,
and the field follows the pointer onto a second colour."""

import os

from journey import Session, main, wait_until
from position_detail_palettes_journey import field

COLOURS = [(200, 40, 90), (30, 170, 220), (250, 210, 20)]


def stripes_on_screen(s, win):
    """The screen box of each colour's stripe, from a grab of the window."""
    from PIL import Image
    x0, y0, _, _ = s.geometry(win)

    def found():
        grab = Image.open(s.screenshot(os.path.join(s.work, "window.png"), win)).convert("RGB")
        px = grab.load()
        w, h = grab.size
        boxes = []
        for colour in COLOURS:
            xs, ys = [], []
            for y in range(0, h, 3):
                for x in range(0, w, 3):
                    if px[x, y] == colour:
                        xs.append(x)
                        ys.append(y)
            if len(xs) < 100:
                return None
            boxes.append((x0 + min(xs), y0 + min(ys), x0 + max(xs), y0 + max(ys)))
        return boxes
    return wait_until(found, 30, "the three stripes on the screen")


def pixel_under_pointer(s):
    from PIL import Image
    x, y = s.x.pointer()
    grab = Image.open(s.screenshot(os.path.join(s.work, "screen.png"))).convert("RGB")
    return "#%02x%02x%02x" % grab.getpixel((x, y))


def journey():
    from PIL import Image
    width, height = 300, 120
    with Session(accessibility=True) as s:
        path = os.path.join(s.work, "stripes.png")
        im = Image.new("RGB", (width, height))
        for x in range(width):
            for y in range(height):
                im.putpixel((x, y), COLOURS[x * len(COLOURS) // width])
        im.save(path)
        s.launch(path)
        win = s.wait_window(r"stripes\.png")
        s.menu(win, "View", "Actual Size")
        s.menu(win, "Window", "Position")
        s.wait_window("^Position$")
        s.menu(win, "Tools", "Eyedropper")
        boxes = stripes_on_screen(s, win)
        s.activate(win)

        def middle(box):
            return (box[0] + box[2]) // 2, (box[1] + box[3]) // 2
        first, second = middle(boxes[0]), middle(boxes[2])
        s.run(["xdotool", "mousemove", "--sync", str(first[0]), str(first[1]), "mousedown", "1"])
        try:
            s.run(["xdotool", "mousemove", "--sync", str(first[0] + 2), str(first[1] + 1)])
            expected = pixel_under_pointer(s)
            assert expected == "#%02x%02x%02x" % COLOURS[0], "the grab under the pointer reads %s" % expected
            wait_until(lambda: field(s, "htmlField") == expected, 20,
                       "the palette's colour %s (shown: %r)" % (expected, field(s, "htmlField")))
            for k in range(1, 11):
                x = first[0] + (second[0] - first[0]) * k // 10
                s.run(["xdotool", "mousemove", "--sync", str(x), str(second[1])])
            expected = pixel_under_pointer(s)
            assert expected == "#%02x%02x%02x" % COLOURS[2], "the grab under the pointer reads %s" % expected
            wait_until(lambda: field(s, "htmlField") == expected, 20,
                       "the palette's colour %s after the drag (shown: %r)" % (expected, field(s, "htmlField")))
        finally:
            s.run(["xdotool", "mouseup", "1"])


if __name__ == "__main__":
    main(journey)
