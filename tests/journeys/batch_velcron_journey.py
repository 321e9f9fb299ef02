"""Velcron (automatic) in the real add-function dialog (it has no setting), over
camera-size pictures of seeded grey noise in a narrow range (70 to 180) under a warm cast
(red lifted by 12, blue lowered by 12: nearly neutral, as the correction counts it). Pillow reads the outputs and numpy checks them by
what the automatic correction is defined to do: it measures the picture's ink, sets its
black and white points from the ink histogram (the window of a narrow histogram widened
to 150 levels) and maps every pixel through its tables by its colour alone. So the
outputs span a far wider range of brightness than the source, the pixels of one source
colour share one output colour, and the brightness rises with the source's grey; a
picture left as it was keeps its narrow range. Automatic Correction, beside it in the
catalogue, can be selected as Velcron can."""

import os

import numpy as np
from PIL import Image

import photos
from batch_geometry_marks_journey import add_dialog, add_function, gradient_batch, run_batch, use_batch_as_png
from journey import Session, _atspi, _has_state, full_size, main, require_tools

COUNT = 6 if full_size() else 3
SIZE = (3000, 2000) if full_size() else (640, 480)
CAST = np.array([12, 0, -12])


def spread(channel):
    low, high = np.percentile(channel, [2, 98])
    return high - low


def journey():
    require_tools("xdotool")
    with Session(accessibility=True) as s:
        w, h = SIZE
        rng = np.random.default_rng(69)
        grey = rng.integers(70, 181, size=(h, w))
        source = np.clip(grey[..., None] + CAST, 0, 255)
        src, out, _, browser = gradient_batch(s, COUNT, SIZE, picture=source)
        with add_dialog(s, browser) as dialog:
            search = s.wait_control(dialog, role="text", index=0)
            s.press(search, keys_follow=True)
            s.type(None, "Automatic Correction")
            entry = s.wait_control(dialog, name="^Automatic Correction$", role="table cell", timeout=20)
            selectable = _atspi().StateType.SELECTABLE
            assert _has_state(entry, selectable), "Automatic Correction cannot be selected"
            s.key(None, "ctrl+a")
            s.type(None, "Velcron")
            entry = s.wait_control(dialog, name="^Velcron \\(automatic\\)$", role="table cell", timeout=20)
            assert _has_state(entry, selectable), "Velcron cannot be selected"
            add_function(s, dialog, "Velcron (automatic)")

        use_batch_as_png(s, browser)
        names = run_batch(s, browser, out, COUNT)
        groups = photos.LevelGroups(grey)
        for name in names:
            with Image.open(os.path.join(out, name)) as im:
                assert im.size == SIZE, (name, im.size)
                pixels = np.asarray(im.convert("RGB")).astype(float)
            first, apart = groups.colours(pixels)
            wide = np.argwhere(apart > 1).ravel()
            assert not len(wide), "%s: the pixels of grey %d take colours %d apart" % (
                name, groups.levels[wide[0]], apart[wide[0]])
            tones = np.zeros((256, 3))
            tones[groups.levels] = first
            rises = np.diff(tones[70:181].sum(axis=1))
            assert (rises >= -2).all(), "%s: the brightness falls at grey %s" % (name, np.argwhere(rises < -2).ravel()[:5] + 70)
            luminance = pixels.mean(axis=2)
            assert spread(luminance) > spread(grey) * 1.25, "%s: brightness spans %.0f levels, the source %.0f" % (
                name, spread(luminance), spread(grey))
        print("%d outputs, one colour per source colour, the brightness %.0f levels wide (source %.0f)" % (
            len(names), spread(luminance), spread(grey)))


if __name__ == "__main__":
    main(journey)
