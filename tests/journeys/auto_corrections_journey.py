"""Adjust > Auto Red Eye and Adjust > Auto Enhancement in the real window, judged by numpy
over the saved files against the pictures Pillow drew.

Red eye: a face-coloured picture with two red pupils, red lips and a red shirt. After
Auto Red Eye the pupils are no longer red (their red at most their green and blue's
mean plus 2), while the lips, the shirt and the skin keep their colours exactly: a
removal that repaints every red area, or none, fails.

Enhancement: a dull picture (noise in levels 90 to 150 under a faint blue cast). After
Auto Enhancement its luminance spans at least 200 levels between its 1st and 99th
percentiles, its pixels keep their order of brightness (a rank correlation of at least
0.98 with the source's), and its mean saturation rises."""

import os

from journey import Session, full_size, main, save_as


def portrait(size):
    import numpy as np
    w, h = size
    y, x = np.mgrid[0:h, 0:w]
    picture = np.empty((h, w, 3), np.uint8)
    picture[:] = (220, 170, 140)
    r = max(4, w // 50)
    eyes = [(w * 35 // 100, h // 3), (w * 65 // 100, h // 3)]
    pupils = np.zeros((h, w), bool)
    for cx, cy in eyes:
        pupils |= (x - cx) ** 2 + (y - cy) ** 2 <= r * r
    lips = (x >= w * 2 // 5) & (x < w * 3 // 5) & (y >= h * 3 // 5) & (y < h * 3 // 5 + max(4, h // 30))
    shirt = (x < w * 3 // 10) & (y >= h * 3 // 5)
    picture[pupils] = (200, 30, 40)
    picture[lips] = (180, 60, 70)
    picture[shirt] = (210, 20, 30)
    return picture, pupils, lips | shirt


def ranks(values):
    import numpy as np
    order = np.argsort(values, kind="stable")
    out = np.empty(len(values))
    out[order] = np.arange(len(values))
    return out


def saturation(rgb):
    import numpy as np
    mx, mn = rgb.max(axis=2), rgb.min(axis=2)
    return float(np.mean((mx - mn) / np.maximum(mx, 1)))


def luma(rgb):
    return 0.30 * rgb[..., 0] + 0.59 * rgb[..., 1] + 0.11 * rgb[..., 2]


def journey():
    import numpy as np
    from PIL import Image
    size = (1200, 900) if full_size() else (400, 300)
    with Session(accessibility=True) as s:
        face, pupils, other_red = portrait(size)
        face_path = os.path.join(s.work, "face.png")
        Image.fromarray(face).save(face_path)
        rng = np.random.default_rng(7)
        grey = rng.integers(90, 151, size=(size[1], size[0]))
        dull = np.clip(np.stack([grey, grey, grey + 10], axis=2), 0, 255).astype(np.uint8)
        dull_path = os.path.join(s.work, "dull.png")
        Image.fromarray(dull).save(dull_path)

        s.launch(face_path, dull_path)
        win = s.wait_window(r"^face\.png")
        other = s.wait_window(r"^dull\.png")
        s.menu(win, "Adjust", "Auto Red Eye")
        with Image.open(save_as(s, win, "face-fixed.png")) as im:
            fixed = np.asarray(im.convert("RGB")).astype(int)
        eyes = fixed[pupils]
        still_red = int(np.count_nonzero(eyes[:, 0] > (eyes[:, 1] + eyes[:, 2]) // 2 + 2))
        assert still_red == 0, "%d of %d pupil pixels are still red after Auto Red Eye (first %s)" % (
            still_red, len(eyes), eyes[0].tolist())
        rest = ~pupils
        changed = int(np.count_nonzero(np.any(fixed[rest] != face[rest], axis=1)))
        assert changed == 0, "Auto Red Eye changed %d pixels outside the pupils (%d of them red lips or shirt)" % (
            changed, int(np.count_nonzero(np.any(fixed[other_red] != face[other_red], axis=1))))

        s.menu(other, "Adjust", "Auto Enhancement")
        with Image.open(save_as(s, other, "dull-enhanced.png")) as im:
            enhanced = np.asarray(im.convert("RGB")).astype(float)
        low, high = np.percentile(luma(enhanced), [1, 99])
        assert high - low >= 200, "the enhanced luminance spans %.0f levels (%.0f to %.0f), not 200" % (
            high - low, low, high)
        before, after = luma(dull.astype(float)).ravel(), luma(enhanced).ravel()
        rank = float(np.corrcoef(ranks(before), ranks(after))[0, 1])
        assert rank >= 0.98, "the enhancement reordered the brightness (rank correlation %.3f)" % rank
        assert saturation(enhanced) > saturation(dull.astype(float)), "the colours are no livelier (%.3f, was %.3f)" % (
            saturation(enhanced), saturation(dull.astype(float)))


if __name__ == "__main__":
    main(journey)
