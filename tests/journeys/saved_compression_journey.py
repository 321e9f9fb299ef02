"""Saving keeps files compressed: an edited page of a deflate-compressed three-page TIFF is
saved back with every page still deflate-compressed, and a photograph-like PNG is written
about as small as Pillow writes it by default (both checked by Pillow)."""

import os

from journey import Session, full_size, main, wait_saved, wait_until


def journey():
    from PIL import Image
    import numpy as np
    with Session() as s:
        # Three pages, deflate-compressed; the first is edited (Select All, Delete) and saved.
        width, height = (2400, 1600) if full_size() else (120, 80)
        tiff = os.path.join(s.work, "pages.tif")
        pages = [Image.new("RGB", (width, height), c) for c in [(200, 30, 40), (30, 200, 40), (30, 40, 200)]]
        pages[0].save(tiff, save_all=True, append_images=pages[1:], compression="tiff_adobe_deflate")
        before = os.path.getsize(tiff)
        since = os.stat(tiff).st_mtime_ns
        s.launch(tiff)
        win = s.wait_window("pages.tif")
        s.key(win, "ctrl+a")
        s.key(win, "Delete")
        s.key(win, "ctrl+s")
        wait_saved(s, win, tiff, since)
        with Image.open(tiff) as im:
            assert im.n_frames == 3, "pages: %d" % im.n_frames
            for i in range(3):
                im.seek(i)
                assert im.info.get("compression") == "tiff_adobe_deflate", \
                    "page %d is %s" % (i, im.info.get("compression"))
                expected = (255, 255, 255) if i == 0 else pages[i].getpixel((0, 0))
                assert im.convert("RGB").getpixel((width // 2, height // 2)) == expected, "page %d" % i
        assert os.path.getsize(tiff) < before * 4, "%d bytes after, %d before" % (os.path.getsize(tiff), before)

        # A photograph-like PNG saved as PNG: about Pillow's size, not twice it.
        w, h = (600, 400)
        y, x = np.mgrid[0:h, 0:w]
        noise = np.random.default_rng(1).integers(-6, 7, (h, w, 3))
        pixels = np.stack([x * 255 // w, y * 255 // h, (x + y) % 256], -1) + noise
        photo = os.path.join(s.work, "photo.png")
        Image.fromarray(np.clip(pixels, 0, 255).astype(np.uint8)).save(photo)
        pillow = os.path.getsize(photo)
        s.launch(photo)
        pwin = s.wait_window("photo.png")
        s.key(pwin, "ctrl+shift+s")
        panel = s.wait_window("^Save As$")
        s.key(panel, "ctrl+a")
        s.type(panel, "saved.png")
        s.key(panel, "Return")
        saved = os.path.join(s.work, "saved.png")
        wait_until(lambda: os.path.exists(saved) and not s.windows("^Save As$"), 60, "saved.png")
        wait_until(lambda: s.windows("saved.png"), 30, "the window to show saved.png")
        with Image.open(saved) as im:
            assert np.array_equal(np.asarray(im.convert("RGB")), np.clip(pixels, 0, 255).astype(np.uint8))
        ours = os.path.getsize(saved)
        assert ours <= pillow * 1.15, "PNG of %d bytes where Pillow writes %d" % (ours, pillow)


if __name__ == "__main__":
    main(journey)
