"""Window > Animation on a three-frame GIF wider than tall: each frame's thumbnail in the strip keeps
the picture's proportions (the box of the frame's colour in a screen grab, Pillow), fills
the strip's height rather than a thin band of it, and the frames stand side by side in
their order."""

import os

from journey import Session, extents, main, wait_until

COLOURS = [(220, 40, 40), (40, 200, 60), (50, 80, 230)]
SIZE = (90, 60)


def journey():
    from PIL import Image
    with Session(accessibility=True) as s:
        film = os.path.join(s.work, "wide.gif")
        argv = ["convert", "-delay", "10", "-size", "%dx%d" % SIZE]
        for c in COLOURS:
            argv.append("xc:rgb(%d,%d,%d)" % c)
        s.run(argv + ["-loop", "0", film])
        s.launch(film)
        win = s.wait_window(r"^wide\.gif")
        s.menu(win, "Window", "Animation")
        palette = s.wait_window("^Animation$")
        strip = s.wait_control(palette, name="Frames")

        def boxes():
            # The strip's scroll area, its bar included.
            x, y, w, h = extents(strip.get_parent())
            if w <= 0 or h <= 20:
                return None
            grab = Image.open(s.screenshot(os.path.join(s.work, "screen.png"))).convert("RGB")
            grab = grab.crop((x, y, x + w, y + h))
            found = []
            for colour in COLOURS:
                mask = Image.new("L", grab.size)
                mask.putdata([255 if all(abs(p[i] - colour[i]) <= 8 for i in range(3)) else 0
                              for p in grab.getdata()])
                box = mask.getbbox()
                if not box:
                    return None
                found.append(box)
            return found, h
        found, strip_height = wait_until(boxes, 30, "the three thumbnails in the strip")
        aspect = SIZE[0] / SIZE[1]
        for i, (left, top, right, bottom) in enumerate(found):
            w, h = right - left, bottom - top
            print("frame %d: %d x %d in a strip %d high" % (i + 1, w, h, strip_height))
            assert abs(w / h - aspect) <= 0.06 * aspect, \
                "frame %d's thumbnail is %d x %d, not of the picture's proportions %.2f" % (i + 1, w, h, aspect)
            assert h >= 0.6 * strip_height, "frame %d's thumbnail is a band %d high of a %d-pixel strip" % (
                i + 1, h, strip_height)
        lefts = [box[0] for box in found]
        assert lefts == sorted(lefts), "the thumbnails are out of order: %s" % lefts


if __name__ == "__main__":
    main(journey)
