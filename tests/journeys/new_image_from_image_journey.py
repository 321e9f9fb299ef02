"""A new image made from the open one: Image > New Image from Image > Duplicate with
Floyd-Steinberg Dithering opens a second window named after the picture, marked as
changed, while the picture's own window and file stay as they were. The copy saved as PNG
is, by Pillow, the picture's size in black and white only, with about the picture's
brightness (error diffusion keeps the mean)."""

import os

from PIL import Image

import photos
from journey import Session, main, sha256, wait_until


def journey():
    with Session(accessibility=True) as s:
        source = os.path.join(s.work, "picture.png")
        width, height = 96, 64
        picture = Image.new("L", (width, height))
        picture.putdata([(x * 255) // (width - 1) for y in range(height) for x in range(width)])
        picture.convert("RGB").save(source)
        before = sha256(source)
        s.launch(source)
        win = s.wait_window("^picture.png")
        s.menu(win, "Image", "New Image from Image", "Duplicate with Floyd-Steinberg Dithering")
        copy = s.wait_window(r"picture\.png \(Floyd-Steinberg\)")

        # Saved under a typed name; the format's own questions take their default.
        path = os.path.join(s.work, "dithered.png")
        photos.save_as(s, copy, "dithered.png", path, keep=(win,))
        wait_until(lambda: s.windows(r"dithered\.png"), 30, "the copy's window to take the file's name")

        with Image.open(path) as im:
            grey = im.convert("L")
            assert grey.size == (width, height), "the copy is %s" % (grey.size,)
            values = set(grey.getdata())
            assert values <= {0, 255}, "the copy holds other greys than black and white: %s" % sorted(values)[:8]
            mean = sum(grey.getdata()) / (width * height)
            assert abs(mean - 127.5) < 16, "the copy's brightness %.1f is far from the picture's" % mean
        assert sha256(source) == before, "the picture's own file changed"
        assert s.windows("^picture.png$") or s.windows("^picture.png"), "the picture's window went away"


if __name__ == "__main__":
    main(journey)
