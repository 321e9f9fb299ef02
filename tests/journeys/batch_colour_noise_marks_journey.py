"""One batch of colour and filter functions, each set to a value other than its default in
the real add-function dialog: Brightness, Contrast, Hue (red brightness +20, green
brightness -15, blue contrast +30), White Point 200, 220, 240 (default 240 each), Add Noise
of amount 10 (default 2). numpy foresees each output pixel without the noise from the
source PNG by the functions' plain definitions (each level moved about the middle by the
channel's contrast factor and shifted by its brightness; each level scaled so that the
reference becomes white), and Pillow reads every sample: the noise is one Gaussian value
per pixel added to all three colours, so what remains after the foreseen picture is taken
away is the same in red, green and blue, about zero on average, with the standard
deviation sqrt(10 x amount) = 10."""

import os

import numpy as np
from PIL import Image

from batch_geometry_marks_journey import add_dialog, add_with_fields, gradient_batch, run_batch, use_batch_as_png
from journey import Session, full_size, main, require_tools

COUNT, SIZE = (6, (3000, 2000)) if full_size() else (3, (640, 480))
BRIGHTNESS = (20, -15, 0)
CONTRAST = (0, 0, 30)
WHITE = (200, 220, 240)
AMOUNT = 10


def foreseen_without_noise(source):
    """The brightness and contrast table of each channel, then the white point."""
    rgb = source.astype(float)
    out = np.empty_like(rgb)
    for c in range(3):
        v = (rgb[..., c] - 127.5) * (CONTRAST[c] + 100) / 100 + 127.5 + BRIGHTNESS[c]
        v = np.clip(np.sign(v) * np.floor(np.abs(v) + 0.5), 0, 255)      # rounded half away from zero
        out[..., c] = np.where(v < WHITE[c], np.floor(v * 255 / WHITE[c]), 255)
    return out


def journey():
    require_tools("xdotool")
    with Session(accessibility=True) as s:
        src, out, source, browser = gradient_batch(s, COUNT, SIZE)
        with add_dialog(s, browser) as dialog:
            add_with_fields(s, dialog, "Brightness, Contrast, Hue", [
                ("Brightness red:", BRIGHTNESS[0]), ("Brightness green:", BRIGHTNESS[1]),
                ("Contrast blue:", CONTRAST[2])])
            add_with_fields(s, dialog, "White Point", [("Red:", WHITE[0]), ("Green:", WHITE[1]), ("Blue:", WHITE[2])])
            add_with_fields(s, dialog, "Add Noise", [("Amount:", AMOUNT)])

        use_batch_as_png(s, browser)
        names = run_batch(s, browser, out, COUNT)
        assert names == ["img_%03d.png" % i for i in range(COUNT)], names

        foreseen = foreseen_without_noise(source)
        # Only pixels whose three foreseen colours lie far from both ends: there the noise
        # (six standard deviations) is never cut at 0 or 255.
        inside = ((foreseen >= 60) & (foreseen <= 195)).all(axis=2)
        assert inside.sum() > 20000, inside.sum()
        for name in names:
            with Image.open(os.path.join(out, name)) as im:
                assert im.size == SIZE and im.mode == "RGB", (name, im.size, im.mode)
                pixels = np.asarray(im).astype(float)
            rest = (pixels - foreseen)[inside]                   # the noise alone, one row per pixel
            spread = rest.max(axis=1) - rest.min(axis=1)
            assert spread.max() <= 1, "%s: the colours of %d pixels moved apart by up to %.0f (mean %s)" % (
                name, int((spread > 1).sum()), spread.max(), rest.mean(axis=0))
            mean, deviation = rest.mean(), rest.std()
            assert abs(mean + 0.5) <= 0.5, "%s: the noise's mean is %.2f" % (name, mean)
            assert 9 <= deviation <= 11, "%s: the noise's standard deviation is %.2f, not 10" % (name, deviation)
        print("%d outputs: brightness, contrast and white point in every sample, noise of deviation %.2f" % (
            COUNT, deviation))


if __name__ == "__main__":
    main(journey)
