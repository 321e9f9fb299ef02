"""The adjustments composer saves without a question when another window takes the focus:
the composer, opened from the browser on the first of three photos, gets its shadows
raised by typing; nothing is written while it keeps the focus; once the browser window is
made the active one, ExifTool reads the raised shadows in that photo's XMP, its pixels as
they were and the other photos untouched."""

import os

import numpy as np

from adjustments_composer_journey import make_folder, open_in_composer, pixels, scroll_into_view, xmp
from journey import Session, full_size, idle_before, main, require_tools, type_into, wait_until


def journey():
    require_tools("exiftool")
    size = (640, 480) if full_size() else (240, 180)
    with Session(accessibility=True) as s:
        folder, names = make_folder(s, 3, size)
        first = names[0]
        original = pixels(first)
        s.launch("-browser", folder)
        browser = s.wait_window("^photos$")
        shots = os.path.join(s.dir, "shots")
        os.makedirs(shots)
        composer = open_in_composer(s, browser, shots)
        s.activate(composer)

        # The crop panel heads the list: the shadows lie further down.
        shadows = scroll_into_view(s, composer, "Shadows Value")
        type_into(s, composer, shadows, "0.40")
        # The composer keeps the focus: nothing is written yet.
        assert "Shadows" not in xmp(first), xmp(first)

        s.activate(browser)
        wait_until(lambda: xmp(first).get("UnappliedEffects") == "True", 60, "the adjustments in the XMP",
                   doomed=idle_before(s, lambda: xmp(first).get("UnappliedEffects") == "True",
                                      "the adjustments in the XMP"))
        tags = xmp(first)
        assert abs(float(tags.get("Shadows", "nan")) - 0.4) < 1e-9, tags
        assert np.array_equal(pixels(first), original), "saving the adjustments changed the pixels"
        for other in names[1:]:
            assert "UnappliedEffects" not in xmp(other), other


if __name__ == "__main__":
    main(journey)
