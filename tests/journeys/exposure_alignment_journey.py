"""Image > DRI Maker… with a darker exposure of the same scene taken a few pixels off (as
a hand-held bracket is): the merge lines the darker exposure up with the base, so every
bright pixel of the base is blended with the darker picture of the same spot, not of its
neighbour."""

import os

from journey import Session, main, save_as, wait_until

TITLE = "^Merge Exposures$"
WIDTH, HEIGHT, SHIFT = 256, 192, (5, 3)


def scene(x, y):
    """Blocks of 8 x 8 hashed levels, defined everywhere so a shifted view has no edge of
    its own."""
    h = (((x >> 3) * 73856093) ^ ((y >> 3) * 19349663)) & 0xFFFFFFFF
    return 40 + (((h * 2654435761) & 0xFFFFFFFF) >> 24) % 176


def merged_level(base, further):
    """One grey pixel of the merge at the dialog's starting values (threshold 5, span 15,
    response 1)."""
    w = base * 100 / 2550.0
    if w <= 5.0:
        return base
    a = min(255, max(0, int((1.0 - (w - 5.0) / 15.0) * 255)))
    return (base * a + further * (255 - a)) // 255


def journey():
    from PIL import Image
    with Session(accessibility=True) as s:
        dark = lambda x, y: scene(x - SHIFT[0], y - SHIFT[1]) // 2
        paths = []
        for name, level in (("base", scene), ("dark", dark)):
            im = Image.new("RGB", (WIDTH, HEIGHT))
            im.putdata([(level(x, y),) * 3 for y in range(HEIGHT) for x in range(WIDTH)])
            path = os.path.join(s.work, name + ".png")
            im.save(path)
            paths.append(path)
        s.launch(*paths)
        s.wait_window(r"^dark\.png")
        base = s.wait_window(r"^base\.png")
        s.activate(base)
        s.menu(base, "Image", "DRI Maker…")
        dialog = s.wait_window(TITLE)
        s.press(s.wait_control(dialog, name="^OK$", role="push button"))
        s.wait_no_window(TITLE)
        merged = s.wait_window("^DRIMaker")
        wait_until(lambda: len(s.windows("^DRIMaker")) == 1, 30, "one merged document")
        saved = save_as(s, merged, "merged.png")
        with Image.open(saved) as im:
            got = im.convert("L")
            assert im.size == (WIDTH, HEIGHT), im.size
            # Pixels off by more than JPEG-free rounding from each blend.
            aligned = unaligned = 0
            inside = [(x, y) for y in range(10, HEIGHT - 10) for x in range(10, WIDTH - 10)]
            for x, y in inside:
                v = got.getpixel((x, y))
                aligned += abs(v - merged_level(scene(x, y), scene(x, y) // 2)) > 1
                unaligned += abs(v - merged_level(scene(x, y), dark(x, y))) > 1
            assert aligned == 0, "%d of %d pixels are not the aligned blend (%d not the unaligned one)" % (
                aligned, len(inside), unaligned)
            assert unaligned > len(inside) // 10, "the scene does not tell an aligned merge from an unaligned one"

if __name__ == "__main__":
    main(journey)
