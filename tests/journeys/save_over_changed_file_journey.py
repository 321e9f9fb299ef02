"""Save never writes over another program's change unasked: a photo inverted in its
window is rewritten behind it by another program (Pillow: a smaller green picture).
Ctrl+S asks, naming the file, with Save Anyway, Revert and Cancel; Return (Cancel, the
default) leaves the other program's file byte for byte and the window edited. Asked
again, Revert shows the file as it is now (the mark goes); inverted and rewritten once
more, Save Anyway writes the window's picture over it (Pillow: the inverted green)."""

import os

from journey import Session, main, sha256, wait_saved, wait_until

RED, GREEN = (200, 30, 30), (40, 180, 60)


def journey():
    from PIL import Image
    with Session(accessibility=True) as s:
        photo = os.path.join(s.work, "both.png")
        Image.new("RGB", (60, 40), RED).save(photo)
        s.launch(photo)
        win = s.wait_window(r"^both\.png")

        def edited_then_changed_behind():
            s.menu(win, "Adjust", "Invert")
            s.wait_title(win, r"^both\.png\b.*\*$")
            Image.new("RGB", (30, 20), GREEN).save(photo)
            return sha256(photo)

        def ask():
            s.key(win, "ctrl+s")
            s.wait_control(name=r"(?s).*both\.png.*changed by another program.*", role="label")
            s.wait_control(name="^Save Anyway$", role="push button")
            return s.wait_control(name="^Revert$", role="push button")

        def closed():
            wait_until(lambda: s.control(name="^Save Anyway$", role="push button") is None, 30, "the question to close")

        theirs = edited_then_changed_behind()
        s.key(ask(), "Return")
        closed()
        assert sha256(photo) == theirs, "Cancel wrote over the other program's file"
        assert s.windows(r"^both\.png\b.*\*$"), "Cancel took the window's mark"

        s.press(ask())
        closed()
        s.wait_title(win, r"^both\.png\b[^*]*$")
        assert sha256(photo) == theirs, "Revert wrote the file"

        edited_then_changed_behind()
        before = os.stat(photo).st_mtime_ns
        ask()
        s.press(s.wait_control(name="^Save Anyway$", role="push button"))
        # The question gone first: still on the screen, it would be taken for a window the
        # save showed.
        closed()
        wait_saved(s, win, photo, before)
        with Image.open(photo) as im:
            assert im.size == (30, 20) and im.convert("RGB").getpixel((10, 10)) == tuple(255 - v for v in GREEN), \
                "Save Anyway wrote %s of %s, not the inverted green" % (im.size, im.convert("RGB").getpixel((10, 10)))


if __name__ == "__main__":
    main(journey)
