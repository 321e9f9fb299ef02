"""The plug-in host with the test modules installed in the user's Plug-ins folder: a
camera JPEG opened, Effects > Plug-ins > Ordalith Tests > Invert Colours chosen by clicks and the
picture saved with Ctrl+S is, by Pillow, ImageMagick's `convert -negate` of the source
(within the JPEG re-encoding's loss); Ctrl+Z then gives back the source's pixels, saved as
BMP. File > Import > Gradient Scanner then runs the acquire module, whose two images open
as the windows "Scanned Image  0000" and "Scanned Image  0000 2"."""

import os
import shutil
import subprocess

from journey import Session, full_size, main, save_as, wait_saved, wait_until


def install_fixtures(data_home):
    folder = os.path.join(data_home, "Ordalith", "Plug-ins")
    os.makedirs(os.path.dirname(folder), exist_ok=True)
    shutil.copytree(os.environ["OD_PLUGIN_FIXTURES"], folder)
    # Modules are code: the host takes them only from folders no one else may write.
    for root, dirs, files in os.walk(folder):
        os.chmod(root, 0o755)
        for name in files:
            os.chmod(os.path.join(root, name), 0o644)


def journey():
    import numpy as np
    from PIL import Image
    with Session(accessibility=True) as s:
        install_fixtures(s.env()["XDG_DATA_HOME"])
        w, h = (3000, 2000) if full_size() else (320, 240)
        source = os.path.join(s.work, "photo.jpg")
        y, x = np.mgrid[0:h, 0:w]
        rgb = np.stack([(x * 255 // w), (y * 255 // h), ((x + y) * 7) % 256], axis=-1).astype(np.uint8)
        Image.fromarray(rgb).save(source, "JPEG", quality=95)
        # The oracle first: the save replaces the source.
        expected = os.path.join(s.work, "negated.png")
        subprocess.run(["convert", source, "-negate", expected], check=True)
        with Image.open(source) as im:
            original = np.asarray(im.convert("RGB")).astype(int)
        s.launch(source)
        win = s.wait_window(r"^photo\.jpg")

        s.menu(win, "Effects", "Plug-ins", "Ordalith Tests", "Invert Colours")
        wait_until(lambda: "*" in s.title(win), 120, "the edited mark after the filter")
        before = os.stat(source).st_mtime_ns
        s.key(win, "ctrl+s")
        wait_saved(s, win, source, before)
        with Image.open(source) as saved, Image.open(expected) as negated:
            got = np.asarray(saved.convert("RGB")).astype(int)
            want = np.asarray(negated.convert("RGB")).astype(int)
        assert got.shape == want.shape, "the saved picture is %s, not %s" % (got.shape, want.shape)
        difference = abs(got - want)
        assert difference.mean() < 2.0 and np.percentile(difference, 99) <= 12, \
            "the saved picture differs from convert -negate by %.2f on average (99th percentile %d)" % (
                difference.mean(), np.percentile(difference, 99))

        s.key(win, "ctrl+z")
        with Image.open(save_as(s, win, "undone.bmp")) as undone:
            back = abs(np.asarray(undone.convert("RGB")).astype(int) - original)
        assert back.mean() < 1.0 and back.max() <= 8, \
            "after Undo the picture differs from the source by %.2f on average (at most %d)" % (back.mean(), back.max())

        s.menu(win, "File", "Import", "Gradient Scanner")
        s.wait_window(r"^Scanned Image  0000( \(|\*| —|$)")
        s.wait_window(r"^Scanned Image  0000 2")

if __name__ == "__main__":
    main(journey)
