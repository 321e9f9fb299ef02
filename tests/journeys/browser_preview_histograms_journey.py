"""The preview pane's Histograms switch draws a strip of the selected photo's red, green
and blue histograms over its picture: in a screen grab of the strip, each channel's
curve is tallest at the bin numpy finds most often in the file's pixels."""

import os

import numpy
from PIL import Image

from browser_preview_picture_journey import browse_and_select_first
from journey import Session, extents, full_size, is_checked, is_showing, main, wait_until

CENTRES = (200, 60, 120)


def tinted_heights(shot, box, channel):
    """Per column of the box, how many pixels carry the channel's tint (that component
    well above the other two)."""
    x, y, w, h = box
    pixels = numpy.asarray(Image.open(shot).convert("RGB").crop((x, y, x + w, y + h))).astype(int)
    others = [k for k in range(3) if k != channel]
    tint = pixels[:, :, channel] - numpy.maximum(pixels[:, :, others[0]], pixels[:, :, others[1]])
    return (tint > 60).sum(axis=0)


def journey():
    size = (6000, 4000) if full_size() else (600, 400)
    with Session(accessibility=True) as s:
        folder = os.path.join(s.work, "pictures")
        os.makedirs(folder)
        noise = numpy.random.default_rng(7).normal(0, 6, (size[1], size[0], 3))
        pixels = numpy.clip(numpy.array(CENTRES) + noise, 0, 255).astype(numpy.uint8)
        path = os.path.join(folder, "H00.jpg")
        Image.fromarray(pixels).save(path, quality=95)
        decoded = numpy.asarray(Image.open(path).convert("RGB"))
        peaks = [int(numpy.bincount(decoded[:, :, k].ravel(), minlength=256).argmax()) for k in range(3)]

        mean = tuple(int(v) for v in decoded.reshape(-1, 3).mean(axis=0))
        app, browser, shots = browse_and_select_first(s, folder, mean)

        picture = s.control("^pictures$", name="Preview Picture")
        if picture is None or not is_showing(picture):
            s.press(s.wait_control("^pictures$", name="Preview", role="check box"))
        switch = s.wait_control("^pictures$", name="Histograms")
        if not is_checked(switch):
            s.press(switch)
        strip = s.wait_control("^pictures$", name="Histogram Strip")
        x, y, w, h = extents(strip)
        inner = (x + 1, y + 1, w - 2, h - 2)

        def found():
            shot = s.screenshot(os.path.join(shots, "strip.png"))
            bins = []
            for channel in range(3):
                heights = tinted_heights(shot, inner, channel)
                if heights.max() < inner[3] // 2:
                    return None
                bins.append(float(heights.argmax()) * 256 / inner[2])
            return bins

        bins = wait_until(found, 60, "the three curves in the strip")
        # One column of the strip covers 256 / width bins; allow a column and a half.
        tolerance = 1.5 * 256 / inner[2] + 1
        for channel in range(3):
            assert abs(bins[channel] - peaks[channel]) <= tolerance, (channel, bins, peaks)

        s.key(browser, "ctrl+q")
        assert s.wait_exit(app, 60) == 0


if __name__ == "__main__":
    main(journey)
