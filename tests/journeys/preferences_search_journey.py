"""The preferences window: Ctrl+, in an image window opens it; typing "undo" into its
search field opens the list of paths under it (the typed text stays as it is while
moving through the list), and Down, Return on the first ("General ➤ Memory ➤ Allow
undo") shows the Memory pane with a red frame flashed around the control (gone again a moment later).
200 typed as the maximum of undo steps and OK leave 100 in the preferences file
(plistutil reads it), and a fresh start of the program shows 100 in the same field."""

import os

from journey import Session, extents, main, stored_preference, text, type_into, wait_until


def red_pixels(s, win):
    from PIL import Image
    im = Image.open(s.screenshot(os.path.join(s.dir, "flash.png"), win)).convert("RGB")
    return sum(1 for r, g, b in im.getdata() if r > 200 and g < 90 and b < 90)


def screen_part(s, box):
    from PIL import Image
    return Image.open(s.screenshot(os.path.join(s.dir, "screen.png"))).convert("RGB").crop(box)


def changed_pixels(a, b):
    return sum(1 for p, q in zip(a.getdata(), b.getdata()) if sum(abs(x - y) for x, y in zip(p, q)) > 60)


def open_preferences(s, win):
    s.key(win, "ctrl+comma")
    return s.wait_window("^General$")


def journey():
    from PIL import Image
    with Session(accessibility=True) as s:
        picture = os.path.join(s.work, "prefs.png")
        Image.new("RGB", (64, 48), (40, 90, 160)).save(picture)
        app = s.launch(picture)
        win = s.wait_window(r"prefs\.png")
        prefs = open_preferences(s, win)

        field = s.wait_control(prefs, name="Search", role="text")
        # The completion list is a pop-up of its own under the field: seen on the screen.
        fx, fy, fw, fh = extents(field)
        below = (fx, fy + fh + 2, fx + fw, fy + fh + 60)
        empty = screen_part(s, below)
        s.press(field, keys_follow=True)
        s.type(None, "undo")
        wait_until(lambda: changed_pixels(screen_part(s, below), empty) > 200, 10, "the list of paths under the field")
        s.key(None, "Down")
        assert text(field) == "undo", "moving through the list changed the typed text: %r" % text(field)
        s.key(None, "Return")
        steps = s.wait_control(prefs, name="Maximum undo steps:", role="text")
        wait_until(lambda: red_pixels(s, prefs) > 20, 5, "the flash around the chosen control")
        wait_until(lambda: red_pixels(s, prefs) == 0, 10, "the flash to fade")
        assert text(field) == "undo", "choosing a path put text into the field: %r" % text(field)

        type_into(s, prefs, steps, "200")
        wait_until(lambda: text(steps) == "100", 10, "the undo steps clamped to 100")
        s.press(s.wait_control(prefs, name="OK", role="push button"))
        wait_until(lambda: stored_preference(s, "ODMaximumUndoSteps") == 100, 30, "100 undo steps in the preferences file")

        s.key(win, "ctrl+q")
        assert s.wait_exit(app) == 0, "the program did not end cleanly after the preferences window"

        again = s.launch(picture)
        win = s.wait_window(r"prefs\.png")
        prefs = open_preferences(s, win)
        steps = s.wait_control(prefs, name="Maximum undo steps:", role="text")
        wait_until(lambda: text(steps) == "100", 10, "the next start to show 100 undo steps")
        s.press(s.wait_control(prefs, name="Cancel", role="push button"))
        s.wait_no_window("^General$")
        assert stored_preference(s, "ODMaximumUndoSteps") == 100
        s.key(win, "ctrl+q")
        assert s.wait_exit(again) == 0, "the second start did not end cleanly"


if __name__ == "__main__":
    main(journey)
