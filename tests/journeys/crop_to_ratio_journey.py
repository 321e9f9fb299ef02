"""Image > Crop to > 1 : 1 on a flat picture, red on the left and blue on the right: the
saved file is the centred square, Pillow finding its size and both colours at its edges
(the crop once moved the picture's one layer on a smaller canvas, and the saved file kept
its size)."""

import os

from journey import Session, full_size, main, save_as


def journey():
    from PIL import Image
    with Session(accessibility=True) as s:
        width, height = (1600, 1000) if full_size() else (320, 200)
        source = os.path.join(s.work, "halves.png")
        im = Image.new("RGB", (width, height), (220, 30, 30))
        im.paste((30, 30, 220), (width // 2, 0, width, height))
        im.save(source)
        s.launch(source)
        win = s.wait_window(r"^halves\.png")

        s.menu(win, "Image", "Crop to", "1 : 1")
        with Image.open(save_as(s, win, "square.png")) as out:
            out = out.convert("RGB")
            assert out.size == (height, height), "the square is %s, not %d x %d" % (out.size, height, height)
            left, right = out.getpixel((0, height // 2)), out.getpixel((height - 1, height // 2))
            assert left == (220, 30, 30) and right == (30, 30, 220), \
                "the square is not the centre: left %s, right %s" % (left, right)


if __name__ == "__main__":
    main(journey)
