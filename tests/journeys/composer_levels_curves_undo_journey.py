"""The composer's levels and curves panels with Edit > Undo and Redo: over a folder of three
photos opened in the composer from the browser, the levels' black point is typed in and the
all-channels curve is dragged up at its middle with the mouse. The curve editor shows the
bent curve; Undo straightens it and Redo bends it again (the editor's pixels on the screen
tell). Save writes both into the photo's XMP, which ExifTool reads: od:LevelsInLow and the
three od:ToneCurve arrays of "%f, %f" items, equal for red, green and blue, while the
photo's pixels and its IPTC record (version 4, keywords, city) stay as they were."""

import os

import numpy as np

from adjustments_composer_journey import make_folder, composer_on_folder, pixels, scroll_into_view, xmp
from journey import Session, extents, full_size, idle_before, is_showing, main, require_tools, type_into, wait_until

# The composer's curves editor: the grid's origin sits 11.5 points in from its left and
# bottom edges, one point per level.
GRID_OFFSET = 11.5


def journey():
    require_tools("exiftool")
    size = (640, 480) if full_size() else (240, 180)
    with Session(accessibility=True) as s:
        folder, names = make_folder(s, 3, size)
        first = names[0]
        # An IPTC record of version 4 (the encoder writes 2): the save, which changes no
        # IPTC field, keeps it as it is.
        s.run(["exiftool", "-q", "-overwrite_original", "-IPTC:ApplicationRecordVersion=4", "-IPTC:Keywords=sea",
               "-IPTC:City=Oslo", first])
        original = pixels(first)
        app, browser, composer, shots = composer_on_folder(s, folder)

        black = scroll_into_view(s, composer, "Black")
        type_into(s, composer, black, "30")

        # The curves panel lies further down the list: the list scrolls until it shows.
        def curve_on_screen():
            c = s.control(composer, name="Curve")
            if c is None or not is_showing(c):
                return None
            x, y, w, h = extents(c)
            wx, wy, ww, wh = s.geometry(composer)
            if y < wy or y + h > wy + wh - 40:
                # The wheel turns over the list's left margin, where no control would take it.
                s.scroll(wx + 4, wy + wh // 2, 3)
                return None
            return c

        curve = wait_until(curve_on_screen, 60, "the curves editor on the screen", interval=0.3)
        x, y, w, h = extents(curve)

        def screen_point(gx, gy):
            return int(round(x + GRID_OFFSET + gx)), int(round(y + h - GRID_OFFSET - gy))

        def bright_at(gx, gy):
            shot = pixels(s.screenshot(os.path.join(shots, "curve.png")))
            px, py = screen_point(gx, gy)
            # The knob on a point is a 9 by 9 frame around a dark middle.
            patch = shot[py - 4:py + 5, px - 4:px + 5]
            return patch.size > 0 and patch.max() > 200

        def bent():
            return bright_at(128, 178) and not bright_at(128, 128)

        def straight():
            return bright_at(128, 128) and not bright_at(128, 178)

        wait_until(straight, 60, "the straight curve", interval=0.3)
        sx, sy = screen_point(128, 128)
        tx, ty = screen_point(128, 178)
        argv = ["xdotool", "mousemove", "--sync", str(sx), str(sy), "mousedown", "1"]
        for step in range(1, 11):
            argv += ["mousemove", "--sync", str(sx), str(sy + (ty - sy) * step // 10), "sleep", "0.03"]
        argv += ["mouseup", "1"]
        s.run(argv)
        wait_until(bent, 60, "the bent curve", interval=0.3)

        s.activate(composer)
        s.key(composer, "ctrl+z")
        wait_until(straight, 60, "the curve straight again after Undo", interval=0.3)
        s.key(composer, "ctrl+shift+z")
        wait_until(bent, 60, "the curve bent again after Redo", interval=0.3)

        s.key(composer, "ctrl+s")
        wait_until(lambda: xmp(first).get("ToneCurveRed", "") != "", 60, "the curves in the XMP",
                   doomed=idle_before(s, lambda: xmp(first).get("ToneCurveRed", "") != "", "the curves in the XMP"))
        tags = xmp(first)
        assert tags.get("LevelsInLow") == "30", tags
        red = tags["ToneCurveRed"]
        assert red == tags.get("ToneCurveGreen") == tags.get("ToneCurveBlue"), tags
        assert red.startswith("0.000000, 0.000000") and red.endswith("255.000000, 255.000000"), red
        values = [float(v) for v in red.replace(",", " ").split()]
        points = list(zip(values[0::2], values[1::2]))
        assert len(points) == 3 and points[1][1] > points[1][0] + 30, points
        assert "6" in tags.get("EffectsOrder", "") and "3" in tags.get("EffectsOrder", ""), tags
        assert np.array_equal(pixels(first), original), "saving the adjustments changed the pixels"
        iptc = s.run(["exiftool", "-s3", "-IPTC:ApplicationRecordVersion", "-IPTC:Keywords", "-IPTC:City", first])
        assert iptc.split("\n")[:3] == ["4", "sea", "Oslo"], "the IPTC record after the save: %r" % iptc
        for other in names[1:]:
            assert "UnappliedEffects" not in xmp(other), other

        s.activate(browser)
        s.key(browser, "ctrl+q")
        assert s.wait_exit(app, 60) == 0


if __name__ == "__main__":
    main(journey)
