"""The plug-in host with the test modules installed in the user's Plug-ins folder: a
camera JPEG opened, Effects > Plug-ins > Ordalith Tests > Invert Colours chosen by clicks and the
picture saved with Ctrl+S is, by Pillow, ImageMagick's `convert -negate` of the source
(within the JPEG re-encoding's loss); Ctrl+Z then gives back the source's pixels, saved as
BMP. Effects > Plug-ins > Pixel Dump hands the undone picture to the export module, whose
dump holds exactly the BMP's pixels. File > Import > Gradient Scanner then runs the acquire
module, whose two images open as the windows "Scanned Image  0000" and "Scanned Image  0000
2"; the first, saved as PNG, holds exactly the gradient the module sent."""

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
    return folder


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
        # The export module writes what it is handed to the file this names.
        dump = os.path.join(s.work, "dump.raw")
        os.environ["OD_PIXEL_DUMP"] = dump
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

        with Image.open(os.path.join(s.work, "undone.bmp")) as undone:
            shown = np.asarray(undone.convert("RGB"))
        s.menu(win, "Effects", "Plug-ins", "Pixel Dump")
        header = "%d %d 3 8\n" % (w, h)
        wait_until(lambda: os.path.exists(dump) and os.path.getsize(dump) == len(header) + w * h * 3, 60,
                   "the export module's dump of %d bytes" % (len(header) + w * h * 3))
        with open(dump, "rb") as f:
            data = f.read()
        assert data.startswith(header.encode()), "the dump starts %r, not %r" % (data[:20], header)
        dumped = np.frombuffer(data[len(header):], dtype=np.uint8).reshape(h, w, 3)
        assert np.array_equal(dumped, shown), \
            "the export module was handed other pixels than the window's (%d differ)" % int((dumped != shown).sum())

        s.menu(win, "File", "Import", "Gradient Scanner")
        scan = s.wait_window(r"^Scanned Image  0000( \(|\*| —|$)")
        s.wait_window(r"^Scanned Image  0000 2")
        # The module's first image: red 4x, green 5y, blue 128, each in 8 bits.
        with Image.open(save_as(s, scan, "scan.png")) as scanned:
            got = np.asarray(scanned.convert("RGB")).astype(int)
        y, x = np.mgrid[0:48, 0:64]
        sent = np.stack([(x * 4) & 255, (y * 5) & 255, np.full_like(x, 128)], axis=-1)
        assert got.shape == sent.shape and np.array_equal(got, sent), \
            "the scanned image saved is not the gradient the module sent (%s)" % (
                got.shape if got.shape != sent.shape else "%d samples differ" % int((got != sent).sum()))

if __name__ == "__main__":
    main(journey)
