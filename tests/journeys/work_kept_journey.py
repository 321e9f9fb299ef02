"""Work is never lost: an edit made through a menu marks the document changed (the title's
mark, File > Revert), closing asks whether to save it, "Don't Save" leaves the file's bytes
as they were and "Save" writes the edit (read back by Pillow); an edit undone asks nothing
and gives back every pixel (saved under another name and compared with the original), and
quitting with two changed windows asks for each of them."""

import os

from journey import Session, full_size, is_enabled, main, save_as, sha256, wait_until


def picture(path, width, height):
    """A picture with a marked corner and samples that invert to other values."""
    from PIL import Image
    im = Image.new("RGB", (width, height), (200, 40, 90))
    for x in range(min(16, width)):
        for y in range(min(12, height)):
            im.putpixel((x, y), (10, 250, 30))
    im.save(path)
    return path


def same_picture(original, saved):
    """None when the two files hold the same pixels, else where they differ."""
    from PIL import Image, ImageChops
    a = Image.open(original).convert("RGB")
    b = Image.open(saved).convert("RGB")
    if a.size != b.size:
        return "%s against %s" % (b.size, a.size)
    box = ImageChops.difference(a, b).getbbox()
    return None if box is None else "pixels differ within %s" % (box,)


def inverted(original, saved):
    from PIL import Image, ImageChops
    a = Image.open(original).convert("RGB")
    b = Image.open(saved).convert("RGB")
    return a.size == b.size and ImageChops.difference(ImageChops.invert(a), b).getbbox() is None


def edited(s, win):
    return s.title(win).startswith("*") or "*" in s.title(win)


def invert(s, win):
    s.menu(win, "Adjust", "Invert")
    wait_until(lambda: edited(s, win), 60, "the edited mark in the title of %r" % s.title(win))


def question(s, timeout=30.0):
    """The save question: its "Don't Save" button once it shows."""
    return s.wait_control(name="Don't Save", role="push button", timeout=timeout)


def journey():
    width, height = (4000, 3000) if full_size() else (64, 48)
    with Session(accessibility=True) as s:
        kept = picture(os.path.join(s.work, "kept.png"), width, height)
        before = sha256(kept)

        # An edit marks the document changed, and Revert is offered.
        app = s.launch(kept)
        win = s.wait_window(r"^\*?kept\.png")
        invert(s, win)
        s.menu(win, "File")
        revert = s.wait_control(win, name="Revert", role="menu item", menus=True)
        assert is_enabled(revert), "File > Revert is disabled after an edit"
        s.key(None, "Escape")

        # Closing asks; "Don't Save" closes and leaves the file as it was.
        s.key(win, "ctrl+w")
        s.press(question(s))
        s.wait_no_window(r"kept\.png")
        assert sha256(kept) == before, "the file changed although the user chose Don't Save"
        s.key(s.wait_window("^Ordalith$"), "ctrl+q")
        assert s.wait_exit(app) == 0

        # The same with Save writes the inverted picture.
        saved = picture(os.path.join(s.work, "saved.png"), width, height)
        original = os.path.join(s.work, "original.png")
        picture(original, width, height)
        app = s.launch(saved)
        win = s.wait_window(r"^\*?saved\.png")
        invert(s, win)
        s.key(win, "ctrl+w")
        question(s)
        s.press(s.wait_control(name="Save", role="push button"))
        s.wait_no_window(r"saved\.png", timeout=120)
        wait_until(lambda: inverted(original, saved), 60, "the saved file to hold the inverted picture")
        s.key(s.wait_window("^Ordalith$"), "ctrl+q")
        assert s.wait_exit(app) == 0

        # An edit undone leaves nothing to save: closing asks nothing.
        undone = picture(os.path.join(s.work, "undone.png"), width, height)
        before = sha256(undone)
        app = s.launch(undone)
        win = s.wait_window(r"^\*?undone\.png")
        invert(s, win)
        s.key(win, "ctrl+z")
        wait_until(lambda: not edited(s, win), 60, "the edited mark to go after the undo")
        s.key(win, "ctrl+w")
        s.wait_no_window(r"undone\.png")
        assert s.control(name="Don't Save", role="push button") is None, "a save question after the edit was undone"
        assert sha256(undone) == before
        s.key(s.wait_window("^Ordalith$"), "ctrl+q")
        assert s.wait_exit(app) == 0

        # What the undo gave back is the picture as it was, every pixel of it.
        app = s.launch(undone)
        win = s.wait_window(r"^\*?undone\.png")
        invert(s, win)
        s.key(win, "ctrl+z")
        wait_until(lambda: not edited(s, win), 60, "the edited mark to go after the undo")
        wrong = same_picture(undone, save_as(s, win, "undone-copy.png"))
        assert wrong is None, "the picture after the undo is not the original: " + wrong
        s.key(s.wait_window(r"undone-copy\.png"), "ctrl+q")
        assert s.wait_exit(app) == 0

        # Quitting with two changed windows asks for each; both files stay as they were.
        first = picture(os.path.join(s.work, "first.png"), width, height)
        second = picture(os.path.join(s.work, "second.png"), width, height)
        hashes = (sha256(first), sha256(second))
        app = s.launch(first, second)
        windows = [s.wait_window(r"^\*?first\.png"), s.wait_window(r"^\*?second\.png")]
        # Both windows settle before a menu is opened: the second, shown while the first is
        # up, takes the front and its place a moment after it maps, and a menu opened on
        # the first meanwhile closes under the press that should choose its item.
        s.wait_front_window(r"^\*?(first|second)\.png")
        for w in windows:
            s.settled_geometry(w)
        for w in windows:
            invert(s, w)
        s.key(windows[0], "ctrl+q")
        asked = 0
        while True:
            button = wait_until(lambda: app.poll() is not None or s.control(name="Don't Save", role="push button"),
                                60, "a save question or the end of the program")
            if button is True:
                break
            open_before = len(s.windows(r"(first|second)\.png"))
            s.press(button)
            asked += 1
            # The document asked about closes before the next one is asked about.
            wait_until(lambda: app.poll() is not None or len(s.windows(r"(first|second)\.png")) < open_before,
                       60, "the document to close after its question")
            assert asked <= 2, "quitting asked more than once for a window"
        assert s.wait_exit(app, 60) == 0
        assert asked == 2, "quitting asked %d times for two changed windows" % asked
        assert (sha256(first), sha256(second)) == hashes, "a file changed although the user chose Don't Save"


if __name__ == "__main__":
    main(journey)
