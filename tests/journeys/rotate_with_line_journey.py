"""Image > Rotate with Line and its three siblings turn the picture by the line drawn on
it. On a 240 x 180 picture with a red mark and a yellow one, the line is drawn from the red
mark's centre to the yellow one's, 14.04 degrees up from the horizontal. Rotate with Line
(and its Dialog sibling) straightens the line: the picture turns clockwise by its angle.
Live Rotate with Line (and its Dialog sibling) turns the picture as the line turned it
while drawn: anticlockwise by the angle. The dialog kinds offer the angle in the Rotate
dialog's field first and take it with OK. Each turn is saved and judged by Pillow against
its own turn of the picture: the canvas's size and both marks' places. Edit > Undo then
takes the turn back in one step: the picture saved again is the picture as made."""

import math
import os

from journey import (Session, is_showing, labelled, main, press_drag, programs_settled, solid_picture_box, text,
                     wait_saved, wait_steady, wait_until)

BLUE = (30, 90, 200)
RED = (230, 30, 30)
YELLOW = (240, 220, 40)
SIZE = (240, 180)
START, END = (40, 120), (200, 80)
ANGLE = math.degrees(math.atan2(START[1] - END[1], END[0] - START[0]))  # 14.04 up from the horizontal

# (the menu item, whether the Rotate dialog comes first, the turn: degrees anticlockwise, as the
# Rotate dialog and Pillow count them)
ITEMS = (
    ("Rotate with Line", False, -ANGLE),
    ("Rotate with Line and Dialog", True, -ANGLE),
    ("Live Rotate with Line", False, ANGLE),
    ("Live Rotate with Line and Dialog", True, ANGLE),
)


def picture():
    from PIL import Image, ImageDraw
    im = Image.new("RGB", SIZE, BLUE)
    draw = ImageDraw.Draw(im)
    for (x, y), colour in ((START, RED), (END, YELLOW)):
        draw.rectangle((x - 5, y - 5, x + 5, y + 5), fill=colour)
    return im


def centre(a, colour):
    import numpy as np
    ys, xs = np.nonzero((abs(a - np.array(colour)).sum(-1) <= 60))
    return (xs.mean(), ys.mean()) if len(xs) >= 40 else None


def judge(path, degrees, what):
    """The saved picture against Pillow's own turn of the picture as made."""
    from PIL import Image
    import numpy as np
    expected = picture().rotate(degrees, resample=Image.NEAREST, expand=True, fillcolor=(0, 0, 0))
    with Image.open(path) as out:
        got = out.convert("RGB")
    assert abs(got.width - expected.width) <= 2 and abs(got.height - expected.height) <= 2, (
        "%s: the picture saved is %dx%d, turned by %.2f degrees it is %dx%d" % (
            what, got.width, got.height, degrees, expected.width, expected.height))
    a, b = np.asarray(got).astype(int), np.asarray(expected).astype(int)
    for colour, name in ((RED, "red"), (YELLOW, "yellow")):
        found, wanted = centre(a, colour), centre(b, colour)
        assert found, "%s: the %s mark is not in the picture saved" % (what, name)
        assert math.dist(found, wanted) <= 3, (
            "%s: the %s mark is at (%.1f, %.1f), turned by %.2f degrees it is at (%.1f, %.1f)" % (
                what, name, *found, degrees, *wanted))


def mode_bar(s, win):
    """The mode's bar, by its Cancel button, while it shows."""
    return [c for c in s.controls(win, name="^Cancel$", role="push button") if is_showing(c)]


def journey():
    from PIL import Image
    with Session(accessibility=True) as s:
        made = os.path.join(s.work, "made.png")
        path = os.path.join(s.work, "turn.png")
        picture().save(made)
        picture().save(path)
        s.launch(path)
        win = s.wait_window(r"turn\.png")
        box = wait_steady(lambda: solid_picture_box(s, win, BLUE), 60, "the picture on the screen")
        assert box[2] - box[0] >= SIZE[0] - 4, "the picture is not shown at 100 %%: %s" % (box,)
        for item, dialog, degrees in ITEMS:
            s.menu(win, "Image", item)
            # no doom: the item was just chosen; only the line or Cancel, neither made yet, ends its mode
            wait_until(lambda: mode_bar(s, win), 30, "the Rotation bar of %s" % item)
            wx, wy, _, _ = s.geometry(win)
            box = wait_steady(lambda: solid_picture_box(s, win, BLUE), 30, "the picture under the Rotation bar")
            x0, y0 = wx + box[0], wy + box[1]
            press_drag(s, (x0 + START[0], y0 + START[1]), (x0 + END[0], y0 + END[1]), sync=True)
            if dialog:
                settled = []
                rotate = wait_until(lambda: s.windows("^Rotate$"), 30, "the Rotate dialog of %s" % item,
                                    doomed=lambda: ("the picture turned without the dialog" if "*" in s.title(win)
                                                    else idle_unmarked(s, win, settled, up=True)))[0]
                field = labelled(s, "^Rotate$", "Angle (º):", "text")
                # no doom: the field holds its value as the dialog opens; the wait is on the bus listing it
                shown = wait_until(lambda: number(text(field)), 30, "the angle in the Rotate dialog's field")
                assert abs(shown - degrees) <= 0.5, "%s: the Rotate dialog offers %r, the line asks %.2f" % (
                    item, text(field), degrees)
                s.key(rotate, "Return")
                s.wait_no_window("^Rotate$")
            settled = []
            wait_until(lambda: "*" in s.title(win) and not mode_bar(s, win), 30,
                       "%s to turn the picture and end its mode" % item,
                       doomed=lambda: idle_unmarked(s, win, settled, up=True))
            before = os.stat(path).st_mtime_ns
            s.key(win, "ctrl+s")
            wait_saved(s, win, path, before)
            judge(path, degrees, item)
            # One step takes the turn back: the picture saved again is as made.
            s.key(win, "ctrl+z")
            settled = []
            wait_until(lambda: "*" in s.title(win), 30, "Undo to take back %s" % item,
                       doomed=lambda: idle_unmarked(s, win, settled))
            before = os.stat(path).st_mtime_ns
            s.key(win, "ctrl+s")
            wait_saved(s, win, path, before)
            with Image.open(path) as back, Image.open(made) as want:
                assert back.size == want.size and back.convert("RGB").tobytes() == want.convert("RGB").tobytes(), (
                    "%s: after Undo the picture saved is %dx%d and not the picture as made" % (item, *back.size))


def number(shown):
    try:
        return float(shown.replace(",", "."))
    except ValueError:
        return None


def idle_unmarked(s, win, settled, up=False):
    """Why the step awaited can no longer come: the program idle twice running with the
    picture unchanged (and, up, the mode's bar still shown and no Rotate dialog)."""
    still = ("*" not in s.title(win) and (not up or (mode_bar(s, win) and not s.windows("^Rotate$")))
             and programs_settled())
    settled.append(bool(still))
    if len(settled) >= 2 and all(settled[-2:]):
        return "the program is idle with the picture unchanged%s" % (" and the Rotation bar up" if up else "")
    return None


if __name__ == "__main__":
    main(journey)
