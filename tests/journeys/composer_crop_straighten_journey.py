"""The composer's crop and straighten tools over a folder of three camera-size photos
(6,000 x 4,000; small under the sanitizers) opened in the composer from the browser: Fit
zooms the picture into the window, the Crop Tool button shows the crop view, "Constrain
Proportions" locks the whole picture's 3 : 2, and a mouse drag draws a crop. The crop on
the screen (the undarkened part of the view, read from a screenshot) is the rectangle the
view holds; Return applies it and Ctrl+S saves. ExifTool reads the stored od:Crop edges
back: 3 : 2 and the screen's rectangle within a pixel of the view. Then the Straighten
Tool with a line drawn along a slope: Return and Ctrl+S store od:CropAngle as minus the
line's angle within 0.1 degree, and the photo's pixels stay as they were."""

import math
import os

import numpy as np
from PIL import Image

from adjustments_composer_journey import composer_on_folder, pixels, xmp
from journey import Session, extents, full_size, idle_before, is_checked, is_enabled, main, require_tools, wait_until


def make_folder(s, count, size):
    """Flat light-grey photos (the crop view darkens the outside to a quarter) with a
    yellow mark at the top left that the browser's thumbnails show."""
    folder = os.path.join(s.work, "photos")
    os.makedirs(folder)
    w, h = size
    names = []
    for i in range(count):
        picture = np.full((h, w, 3), 200 - 5 * i, dtype=np.uint8)
        picture[0:h // 6, 0:w // 6] = (250, 250, 0)
        name = os.path.join(folder, "A%02d.jpg" % i)
        Image.fromarray(picture, "RGB").save(name, quality=92)
        names.append(name)
    return folder, names


def drag(s, points):
    argv = ["xdotool", "mousemove", "--sync", str(points[0][0]), str(points[0][1]), "mousedown", "1"]
    for x, y in points[1:]:
        argv += ["mousemove", "--sync", str(x), str(y), "sleep", "0.02"]
    argv += ["mouseup", "1"]
    s.run(argv)


def journey():
    require_tools("exiftool")
    size = (6000, 4000) if full_size() else (600, 400)
    with Session(accessibility=True) as s:
        folder, names = make_folder(s, 3, size)
        first = names[0]
        original = pixels(first)
        app, browser, composer, shots = composer_on_folder(s, folder)

        crop_tool = s.wait_control(composer, name="Crop Tool")
        wait_until(lambda: is_enabled(crop_tool), 120, "the Crop Tool once the photo loaded", interval=0.2)
        s.press(s.wait_control(composer, name="Fit"))
        s.press(crop_tool)
        view = s.wait_control(composer, name="Crop Preview")
        lock = s.wait_control(composer, name="Constrain Proportions", role="check box")
        s.press(lock)
        wait_until(lambda: is_checked(lock), 30, "the proportions locked")

        # The view is the picture at its display zoom with a 2-point margin all round; a
        # new zoom renders a new working copy, after which the view's size settles.
        seen = []
        fit_again = [True]

        def settled_view():
            x, y, w, h = extents(s.wait_control(composer, name="Crop Preview"))
            seen.append((x, y, w, h))
            fitted = w > 100 and h > 100 and w < 1400
            still = len(seen) >= 4 and len(set(seen[-4:])) == 1
            if still and not fitted and fit_again[0]:
                # A loaded machine finished the photo's first rendering after Fit and showed
                # it at its first zoom: the view, settled at the photo's full size, is fitted
                # once more.
                print("the crop view settled at %s after Fit: Fit pressed once more" % (seen[-1],), flush=True)
                fit_again[0] = False
                s.press(s.wait_control(composer, name="Fit"))
                return None
            return seen[-1] if fitted and still else None

        x, y, w, h = wait_until(settled_view, 60, lambda: "the crop view fitted in the window and still (its last "
                                "places %s)" % seen[-4:], interval=0.2)
        zoom = (w - 4) / size[0]
        start = (x + int(w * 0.2), y + int(h * 0.25))
        end = (x + int(w * 0.75), y + int(h * 0.9))
        drag(s, [start] + [(start[0] + (end[0] - start[0]) * k // 12, start[1] + (end[1] - start[1]) * k // 12)
                           for k in range(1, 13)])

        def crop_on_screen():
            """The crop's edges on the screen: along a row and a column a sixth into the
            crop (clear of the knobs and the thirds), the light pixels run between the
            frame's inverted lines."""
            shot = pixels(s.screenshot(os.path.join(shots, "crop.png")))
            part = shot[y:y + h, x:x + w].max(axis=2)
            light = part > 120
            rows = np.nonzero(light.any(axis=1))[0]
            cols = np.nonzero(light.any(axis=0))[0]
            if len(rows) < 20 or len(cols) < 20:
                return None
            top, bottom, left, right = rows.min(), rows.max(), cols.min(), cols.max()
            row = top + (bottom - top) // 6
            col = left + (right - left) // 6
            r = np.nonzero(light[row])[0]
            c = np.nonzero(light[:, col])[0]
            if len(r) < 10 or len(c) < 10:
                return None
            # The frame's lines are dark (inverted light grey) one pixel outside the run.
            return r.min() - 1, c.min() - 1, r.max() + 2, c.max() + 2  # left, top, right, bottom

        def darkened_outside():
            shot = pixels(s.screenshot(os.path.join(shots, "outside.png")))
            return shot[y + 4, x + 4].max() < 90

        wait_until(darkened_outside, 30, "the outside of the crop darkened", interval=0.2)
        # The last drag step may still be on its way to the screen: two equal readings.
        readings = []

        def settled_crop():
            readings.append(crop_on_screen())
            return readings[-1] if readings[-1] and len(readings) >= 2 and readings[-2] == readings[-1] else None

        left, top, right, bottom = wait_until(settled_crop, 30, "the crop on the screen", interval=0.2)
        s.key(composer, "Return")
        s.key(composer, "ctrl+s")
        wait_until(lambda: float(xmp(first).get("CropRight", "1") or 1) < 0.999, 90, "the crop in the XMP",
                   doomed=idle_before(s, lambda: float(xmp(first).get("CropRight", "1") or 1) < 0.999,
                                      "the crop in the XMP"))
        tags = xmp(first)
        W, H = size
        cl, cr = float(tags["CropLeft"]) * W, float(tags["CropRight"]) * W
        ct, cb = float(tags["CropTop"]) * H, float(tags["CropBottom"]) * H
        assert abs((cr - cl) / (cb - ct) - 1.5) < 0.01, tags
        # The stored crop against the screen's, in the view's pixels (origin at the margin).
        for stored, shown in ((cl, left), (cr, right), (ct, top), (cb, bottom)):
            assert abs(stored * zoom - (shown - 2)) <= 1.5, (stored * zoom, shown - 2, tags)

        # The straighten tool: a line along a slope turns the picture back by its angle.
        straighten = s.wait_control(composer, name="Straighten Tool")
        s.press(straighten)
        seen.clear()
        x, y, w, h = wait_until(settled_view, 60, "the crop view for straightening", interval=0.2)
        a = (x + w // 4, y + h // 2)
        b = (a[0] + w // 2, a[1] - w // 12)
        drag(s, [a] + [(a[0] + (b[0] - a[0]) * k // 10, a[1] + (b[1] - a[1]) * k // 10) for k in range(1, 11)])
        # On the screen y grows downwards: the line rises by a[1] - b[1].
        expected = -math.degrees(math.atan2(a[1] - b[1], b[0] - a[0]))
        s.key(composer, "Return")
        s.key(composer, "ctrl+s")
        wait_until(lambda: abs(float(xmp(first).get("CropAngle", "0") or 0)) > 1, 90, "the angle in the XMP",
                   doomed=idle_before(s, lambda: abs(float(xmp(first).get("CropAngle", "0") or 0)) > 1,
                                      "the angle in the XMP"))
        angle = float(xmp(first)["CropAngle"])
        assert abs(angle - expected) <= 0.1, (angle, expected)
        assert np.array_equal(pixels(first), original), "saving the crop changed the pixels"

        s.activate(browser)
        s.key(browser, "ctrl+q")
        assert s.wait_exit(app, 60) == 0


if __name__ == "__main__":
    main(journey)
