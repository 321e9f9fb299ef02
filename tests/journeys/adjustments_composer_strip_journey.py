"""The adjustments composer's strip and a slider dragged by hand: the composer opened from
the browser on the first of three photos shows the folder's photos in its strip; a click on
the third photo's thumbnail there shows that photo; the Highlights slider's handle, pressed
where it stands and dragged to the right, raises the highlights, and the preview follows.
Save writes the value into that photo's XMP (read by ExifTool) and leaves its pixels and
the other photos as they were."""

import os

import numpy as np

from adjustments_composer_journey import make_folder, open_in_composer, pixels, scroll_into_view, xmp
from journey import Session, extents, full_size, idle_before, main, require_tools, text, wait_until


def strip_marks(s, strip, shots):
    """The centres of the yellow marks the strip's thumbnails show, left to right and top
    to bottom, in screen coordinates."""
    x0, y0, w, h = extents(strip)
    px = pixels(s.screenshot(os.path.join(shots, "strip.png")))[y0:y0 + h, x0:x0 + w]
    mask = (px[:, :, 0] > 200) & (px[:, :, 1] > 200) & (px[:, :, 2] < 80)
    ys, xs = np.nonzero(mask)
    found = []
    while len(xs) >= 4:
        top = ys.min()
        row = ys < top + 12
        rx, ry = xs[row], ys[row]
        while len(rx) >= 4:
            left = rx.min()
            keep = rx < left + 12
            found.append((x0 + int(rx[keep].mean()), y0 + int(ry[keep].mean())))
            rx, ry = rx[~keep], ry[~keep]
        xs, ys = xs[~row], ys[~row]
    return found


def slider_value(slider):
    return slider.get_current_value()


def handle_centre(slider):
    """Where the handle of a horizontal slider stands: its range mapped onto the groove,
    less about half a handle at both ends (near the middle the handle's exact length
    hardly moves the point)."""
    x, y, w, h = extents(slider)
    low, high, now = slider.get_minimum_value(), slider.get_maximum_value(), slider.get_current_value()
    handle = 14
    return x + handle // 2 + int(round((now - low) / (high - low) * (w - handle))), y + h // 2


def journey():
    require_tools("exiftool")
    size = (640, 480) if full_size() else (240, 180)
    with Session(accessibility=True) as s:
        folder, names = make_folder(s, 3, size)
        originals = [pixels(name) for name in names]
        s.launch("-browser", folder)
        browser = s.wait_window("^photos$")
        shots = os.path.join(s.dir, "shots")
        os.makedirs(shots)
        composer = open_in_composer(s, browser, shots)
        s.activate(composer)

        strip = s.wait_control("^Varnel", name="Pictures")
        marks = wait_until(lambda: (lambda m: m if len(m) == 3 else None)(strip_marks(s, strip, shots)), 60,
                           "three thumbnails in the strip", interval=0.3)
        s.click(*marks[2])
        s.wait_title(composer, "^Varnel \u23AF A02.jpg$", timeout=60)
        third = names[2]

        def preview_mean():
            shot = pixels(s.screenshot(os.path.join(shots, "composer.png"), window=composer))
            px, py, pw, ph = extents(s.wait_control("^Varnel", name="Preview"))
            wx, wy, _, _ = s.geometry(composer)
            part = shot[py - wy:py - wy + ph, px - wx:px - wx + pw]
            return float(part.mean()) if part.size else None

        # The preview of the third photo, before any change.
        wait_until(lambda: preview_mean() is not None, 60, "the preview")
        # The crop panel heads the list: the highlights lie further down.
        field = scroll_into_view(s, composer, "Highlights Value")
        wait_until(lambda: text(field) in ("1.00", "1,00"), 30, "the default highlights")
        before_drag = preview_mean()

        slider = s.wait_control("^Varnel", name="Highlights", role="slider")
        start_value = slider_value(slider)
        hx, hy = handle_centre(slider)
        s.run(["xdotool", "mousemove", "--sync", str(hx), str(hy), "mousedown", "1"])
        for step in range(1, 9):
            s.run(["xdotool", "mousemove", "--sync", str(hx + 5 * step), str(hy)])
        s.run(["xdotool", "mouseup", "1"])
        # A press beside the handle would only page by 10; the drag moves it further.
        wait_until(lambda: slider_value(slider) >= start_value + 15, 30, "the dragged handle")
        dragged = slider_value(slider) / 100.0
        wait_until(lambda: abs(preview_mean() - before_drag) > 0.5, 60, "the preview with raised highlights",
                   interval=0.3)

        s.activate(composer)
        s.key(composer, "ctrl+s")
        wait_until(lambda: xmp(third).get("UnappliedEffects") == "True", 60, "the adjustments in the XMP",
                   doomed=idle_before(s, lambda: xmp(third).get("UnappliedEffects") == "True",
                                      "the adjustments in the XMP"))
        tags = xmp(third)
        assert abs(float(tags.get("Highlights", "nan")) - dragged) < 1e-6, (tags, dragged)
        assert "4" in tags.get("EffectsOrder", ""), tags
        for name, original in zip(names, originals):
            assert np.array_equal(pixels(name), original), "the pixels of %s changed" % name
        for other in names[:2]:
            assert "UnappliedEffects" not in xmp(other), other


if __name__ == "__main__":
    main(journey)
