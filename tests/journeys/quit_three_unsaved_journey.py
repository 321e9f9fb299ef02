"""Quit with three pictures each holding unsaved work: three PNGs opened, each inverted
(Adjust > Invert, its title marked). Ctrl+Q asks about one of them; Cancel keeps the
program, the three windows with their marks and the three files as they were (sha256);
so does Escape. Ctrl+Q again asks about each in turn, every question naming another
picture: Don't Save for the first two closes their windows, Cancel for the third keeps it
and the program.
A last Ctrl+Q asks about the third alone, and Don't Save ends the program cleanly; no file
was written on any road. A question that does not come fails at once, naming the picture,
when its window or the program is already gone."""

import os
import re
import time

from PIL import Image

from journey import Session, main, sha256, wait_until

NAMES = ["first.png", "second.png", "third.png"]
QUESTION = r"(?s)Do you want to save the changes.*"


def titled(name, edited=True):
    return r"^%s\b.*%s$" % (re.escape(name), r"\*" if edited else "")


def question(s, app, pending):
    """The save question Quit shows next and the picture it names (one of pending); fails
    at once when the program ended or a pending picture's window closed unasked."""
    def unasked():
        if app.poll() is not None:
            return "the program ended (status %s) with %s unsaved, unasked" % (app.returncode, pending)
        gone = [n for n in pending if not s.windows(titled(n))]
        return "%s closed, or lost its mark, without a question" % gone if gone else None
    said = s.wait_control(name=QUESTION, role="label", doomed=unasked).get_name()
    about = [n for n in pending if n in said]
    assert len(about) == 1, "the question %r names not one of %s" % (said, pending)
    return about[0]


def answer(s, app, button, about, pending):
    """Presses the question's button and waits for the question about that picture to go
    (the next picture's may follow at once); fails at once when the program ends after
    Cancel, or after Don't Save with other pictures of pending not asked about."""
    s.press(s.wait_control(name="^%s$" % button, role="push button"))
    unasked = [n for n in pending if n != about]

    def ended():
        if app.poll() is None or (button != "Cancel" and not unasked):
            return None
        return "the program ended (status %s) after %s for %s, %s not asked about" % (
            app.returncode, button, about, unasked)
    wait_until(lambda: s.control(name=QUESTION + re.escape(about), role="label") is None, 20,
               "the question about %s to close after %s" % (about, button), doomed=ended)


def escape(s, app, about, pending):
    """Escape on the question about one picture: it answers Cancel. Fails at once, naming
    the picture, when the program ends, the picture's window closes (Escape taken as
    Don't Save) or Quit goes on to ask about another picture."""
    s.key(s.control(name=QUESTION + re.escape(about), role="label"), "Escape")

    def wrong():
        if app.poll() is not None:
            return "the program ended (status %s) after Escape on the question about %s, %s unsaved" % (
                app.returncode, about, pending)
        if not s.windows(titled(about)):
            return "Escape on the question about %s closed it unsaved, as Don't Save" % about
        asked = [n for n in pending if n != about and s.control(name=QUESTION + re.escape(n), role="label")]
        return "after Escape on the question about %s Quit asked about %s" % (about, asked) if asked else None
    wait_until(lambda: s.control(name=QUESTION + re.escape(about), role="label") is None, 20,
               "the question about %s to close after Escape" % about, doomed=wrong)
    # A wrong answer shows a moment after the question goes: the window closing, or the
    # next question.
    settled = time.monotonic() + 2
    while time.monotonic() < settled:
        why = wrong()
        assert why is None, why
        time.sleep(0.1)


def journey():
    with Session(accessibility=True) as s:
        paths = [os.path.join(s.work, n) for n in NAMES]
        for i, path in enumerate(paths):
            Image.new("RGB", (48, 32), (40 + 60 * i, 90, 200 - 60 * i)).save(path)
        kept = [sha256(p) for p in paths]

        def files_as_they_were(when):
            changed = [n for n, p, k in zip(NAMES, paths, kept) if sha256(p) != k]
            assert not changed, "%s: %s written" % (when, changed)

        app = s.launch(*paths)
        windows = {n: s.wait_window(titled(n, edited=False)) for n in NAMES}
        for name, win in windows.items():
            s.activate(win)
            s.menu(win, "Adjust", "Invert")
            s.wait_title(win, titled(name))

        # Cancel at the first question keeps all three.
        s.key(windows[NAMES[0]], "ctrl+q")
        answer(s, app, "Cancel", question(s, app, NAMES), NAMES)
        assert app.poll() is None, "the program ended after Cancel (status %s)" % app.returncode
        unmarked = [n for n in NAMES if not s.windows(titled(n))]
        assert not unmarked, "after Cancel %s closed or lost its mark" % unmarked
        files_as_they_were("Quit cancelled")

        # Escape at the first question is Cancel too.
        s.key(windows[NAMES[0]], "ctrl+q")
        escape(s, app, question(s, app, NAMES), NAMES)
        unmarked = [n for n in NAMES if not s.windows(titled(n))]
        assert not unmarked, "after Escape %s closed or lost its mark" % unmarked
        files_as_they_were("Quit escaped")

        # Each asked in turn: Don't Save for two, Cancel for the last keeps it.
        s.key(windows[NAMES[0]], "ctrl+q")
        pending = list(NAMES)
        for _ in range(2):
            about = question(s, app, pending)
            answer(s, app, "Don't Save", about, pending)
            s.wait_no_window(titled(about, edited=False), timeout=20)
            pending.remove(about)
        last = question(s, app, pending)
        answer(s, app, "Cancel", last, pending)
        assert app.poll() is None, "the program ended after Cancel for %s (status %s)" % (last, app.returncode)
        assert s.windows(titled(last)), "%s closed or lost its mark after Cancel" % last
        files_as_they_were("Don't Save")

        s.key(windows[last], "ctrl+q")
        question(s, app, [last])
        s.press(s.wait_control(name="^Don't Save$", role="push button"))
        assert s.wait_exit(app, 20) == 0, "ordalith did not quit cleanly"
        files_as_they_were("the program ended")


if __name__ == "__main__":
    main(journey)
