"""Image > New Image from Image > Split Channels into New Windows on an RGB picture opens
three windows named after it, "- Red", "- Green" and "- Blue". Saved as PNG the red one
holds, by Pillow, the picture's red samples as grey."""

import os

from PIL import Image

import photos
from journey import Session, full_size, main


def journey():
    with Session(accessibility=True) as s:
        w, h = (300, 200) if full_size() else (60, 40)
        source = os.path.join(s.work, "photo.png")
        im = Image.new("RGB", (w, h))
        im.putdata([((x * 255) // w, (y * 255) // h, 77) for y in range(h) for x in range(w)])
        im.save(source)
        s.launch(source)
        win = s.wait_window(r"^photo\.png")
        s.activate(win)
        s.menu(win, "Image", "New Image from Image", "Split Channels into New Windows")
        channels = {}
        for name in ("Red", "Green", "Blue"):
            channels[name] = s.wait_window(r"^photo\.png - %s" % name)

        path = os.path.join(s.work, "red.png")
        photos.save_as(s, channels["Red"], path, path, keep=(win, *channels.values()))
        with Image.open(path) as got:
            grey = got.convert("L")
            assert grey.size == (w, h), grey.size
            expected = [(x * 255) // w for y in range(h) for x in range(w)]
            worst = max(abs(a - b) for a, b in zip(grey.getdata(), expected))
            assert worst <= 1, "the red channel differs from the picture's red by up to %d" % worst


if __name__ == "__main__":
    main(journey)
