"""Adjust > Brightness with Curve... on a grey ramp: Reset gives the five-point brightening
curve, a strength of 50 typed and OK lift the saved file's levels onto the curve (45 near
57, 90 near 115, 153 near 191) with black and white kept; a strength of 100 and Cancel
leave the picture as it was."""

import os

from journey import Session, full_size, main, save_as, type_into
from photos import grey_levels, grey_ramp

TITLE = "^Brightness with Curve$"


def journey():
    with Session(accessibility=True) as s:
        rows = 40 if full_size() else 8
        source = grey_ramp(os.path.join(s.work, "ramp.png"), rows)
        before = grey_levels(source)
        s.launch(source)
        win = s.wait_window(r"^ramp\.png")

        s.menu(win, "Adjust", "Brightness with Curve...")
        dialog = s.wait_window(TITLE)
        type_into(s, dialog, s.wait_control(dialog, name="^Strength$", role="text"), "100")
        s.press(s.wait_control(dialog, name="^Cancel$", role="push button"))
        s.wait_no_window(TITLE)
        assert grey_levels(save_as(s, win, "cancelled.png")) == before, "Cancel changed the picture"

        s.menu(win, "Adjust", "Brightness with Curve...")
        dialog = s.wait_window(TITLE)
        s.press(s.wait_control(dialog, name="^Reset$", role="push button"))
        type_into(s, dialog, s.wait_control(dialog, name="^Strength$", role="text"), "50")
        s.press(s.wait_control(dialog, name="^OK$", role="push button"))
        s.wait_no_window(TITLE)
        after = grey_levels(save_as(s, win, "brighter.png"))
        for level, expected in ((45, 57), (90, 115), (153, 191)):
            assert abs(after[level] - expected) <= 3, "level %d gave %d, not about %d" % (level, after[level], expected)
        assert after[0] <= 2 and after[255] >= 253, "the ends moved (%d, %d)" % (after[0], after[255])
        assert all(a >= v for a, v in zip(after, before)), "a level got darker"


if __name__ == "__main__":
    main(journey)
