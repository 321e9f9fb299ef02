"""Image > New Image from Image > Split Channels into New Windows on an RGB picture opens
three windows named after it, "- Red", "- Green" and "- Blue". Saved as PNG the red one
holds, by Pillow, the picture's red samples as grey."""

import os

from PIL import Image

from journey import Session, full_size, main, wait_until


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

        red = channels["Red"]
        s.activate(red)
        s.key(red, "ctrl+shift+s")
        save = s.wait_window("^Save As$")
        path = os.path.join(s.work, "red.png")
        s.key(save, "ctrl+a")
        s.type(save, path)
        s.key(save, "Return")
        answered = set()

        def saved():
            if os.path.exists(path) and not s.windows("^Save As$"):
                return True
            for x in s.windows("."):
                if x not in (win, *channels.values()) and x not in answered and s.title(x) != "Save As":
                    answered.add(x)
                    s.key(x, "Return")
            return False

        wait_until(saved, 60, "the red channel to be saved")
        with Image.open(path) as got:
            grey = got.convert("L")
            assert grey.size == (w, h), grey.size
            expected = [(x * 255) // w for y in range(h) for x in range(w)]
            worst = max(abs(a - b) for a, b in zip(grey.getdata(), expected))
            assert worst <= 1, "the red channel differs from the picture's red by up to %d" % worst


if __name__ == "__main__":
    main(journey)
