"""Histogram Equalization in the real add-function dialog (it has no setting), over
camera-size pictures of seeded noise whose range differs from region to region and from
channel to channel. Pillow reads the outputs and numpy foresees them by the plain
definition of the contrast-limited adaptive equalisation, channel by channel: 4 x 4
regions, 256 bins, each region's histogram clipped at 1.1 times the mean bin and its
excess spread over the bins, mapped by its running sum, and every sample interpolated
between the mappings of the four regions around it. A clip limit this low keeps the
mapping close to the identity, so the check is exact to one level; the source itself
lies further from the foreseen output."""

import os

import numpy as np
from PIL import Image

from batch_geometry_marks_journey import add_dialog, add_function, gradient_batch, run_batch, use_batch_as_png
from journey import Session, full_size, main, require_tools

COUNT = 6 if full_size() else 3
SIZE = (3000, 2000) if full_size() else (640, 480)
REGIONS, BINS, CLIP = 4, 256, 1.1


def region_mapping(samples, clip_count):
    counts = np.bincount(samples.ravel(), minlength=BINS).astype(np.int64)
    excess = int(np.maximum(counts - clip_count, 0).sum())
    increment = excess // BINS
    upper = clip_count - increment
    for i in range(BINS):
        if counts[i] > clip_count:
            counts[i] = clip_count
        elif counts[i] > upper:
            excess -= int(counts[i] - upper)
            counts[i] = clip_count
        else:
            counts[i] += increment
            excess -= increment
    while excess > 0:
        given = False
        start = 0
        while excess > 0 and start < BINS:
            step = max(1, BINS // excess)
            i = start
            while i < BINS and excess > 0:
                if counts[i] < clip_count:
                    counts[i] += 1
                    excess -= 1
                    given = True
                i += step
            start += 1
        if not given:
            break
    scale = np.float32(255) / np.float32(samples.size)
    sums = np.cumsum(counts).astype(np.float32)
    return np.minimum(255, np.trunc(sums * scale)).astype(np.int64)


def equalized(channel):
    h, w = channel.shape
    xs, ys = w // REGIONS, h // REGIONS
    clip_count = max(1, int(np.float32(CLIP) * np.float32(xs * ys) / np.float32(BINS)))
    maps = [[region_mapping(channel[r * ys:(r + 1) * ys, c * xs:(c + 1) * xs], clip_count) for c in range(REGIONS)]
            for r in range(REGIONS)]
    out = np.zeros((h, w), np.int64)
    heights = [ys // 2] + [ys] * (REGIONS - 1) + [ys // 2]
    widths = [xs // 2] + [xs] * (REGIONS - 1) + [xs // 2]
    top = 0
    for t, th in enumerate(heights):
        upper, lower = max(t - 1, 0), min(t, REGIONS - 1)
        left = 0
        for u, tw in enumerate(widths):
            lcol, rcol = max(u - 1, 0), min(u, REGIONS - 1)
            b = channel[top:top + th, left:left + tw].astype(np.int64)
            y, x = np.mgrid[0:th, 0:tw]
            lu, ru, lb, rb = maps[upper][lcol][b], maps[upper][rcol][b], maps[lower][lcol][b], maps[lower][rcol][b]
            out[top:top + th, left:left + tw] = ((th - y) * ((tw - x) * lu + x * ru) + y * ((tw - x) * lb + x * rb)) // (
                tw * th)
            left += tw
        top += th
    return out


def journey():
    require_tools("xdotool")
    with Session(accessibility=True) as s:
        w, h = SIZE
        rng = np.random.default_rng(72)
        y, x = np.mgrid[0:h, 0:w]
        centre = np.dstack([40 + x * 160 // w, 200 - y * 150 // h, 60 + (x + y) * 120 // (w + h)])
        source = np.clip(centre + rng.integers(-30, 31, size=(h, w, 3)), 0, 255)
        src, out, _, browser = gradient_batch(s, COUNT, SIZE, picture=source)
        with add_dialog(s, browser) as dialog:
            add_function(s, dialog, "Histogram Equalization")

        use_batch_as_png(s, browser)
        names = run_batch(s, browser, out, COUNT)
        foreseen = np.dstack([equalized(source[..., c].astype(np.uint8)) for c in range(3)])
        moved = np.abs(foreseen - source).max()
        assert moved >= 3, "the foreseen output lies within %d of the source: no test" % moved
        for name in names:
            with Image.open(os.path.join(out, name)) as im:
                assert im.size == SIZE, (name, im.size)
                pixels = np.asarray(im.convert("RGB")).astype(np.int64)
            off = np.abs(pixels - foreseen)
            assert off.max() <= 1, "%s: %d samples stray from the foreseen equalisation (by up to %d), the first at %s" % (
                name, int((off > 1).sum()), off.max(), np.argwhere(off > 1)[0])
        print("%d outputs, every sample the foreseen equalisation within 1 (the source up to %d away)" % (
            len(names), moved))


if __name__ == "__main__":
    main(journey)
