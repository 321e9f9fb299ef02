"""The adjustments composer's changes to a photo another program moves away: the composer
gets its shadows raised, then the photo is moved to another disk (copied, then removed). The changes stay, and
Ctrl+Q asks about them: Cancel (Ctrl+Q in the browser) keeps
the program running with them, and a second Ctrl+Q (in the composer) answered Discard ends
it with status 0.
The moved photo is as it was (no adjustments written into it)."""

import os
import shutil

from adjustments_composer_journey import make_folder, shadows_raised_in_composer, xmp
from journey import Session, main, require_tools, wait_until


def journey():
    require_tools("exiftool")
    with Session(accessibility=True) as s:
        folder, names = make_folder(s, 1, (240, 180))
        app, browser, composer = shadows_raised_in_composer(s, folder)
        # Moved to another disk, as another program does it: copied there, then removed.
        moved = os.path.join(s.work, "moved.jpg")
        shutil.copy2(names[0], moved)
        os.remove(names[0])
        # The browser has seen the photo go.
        # no doom: the photo is gone already; only the browser's notice of it is awaited
        wait_until(lambda: s.control(browser, name="^0 items$", role="label"), 30, "the browser to show the folder empty")

        def ended():
            if app.poll() is None:
                return None
            app.end_judged = True
            return "the program ended (status %d) with the composer's changes, unasked" % app.returncode

        question = r"^It was moved or deleted by another program: your changes cannot be saved to it\.$"
        # Quit from the browser, then from the composer.
        for answer, window in (("Cancel", browser), ("Discard", composer)):
            s.key(window, "ctrl+q")
            s.wait_control(None, name=question, role="label", timeout=30, doomed=ended)
            s.press(s.wait_control(None, name="^%s$" % answer, role="push button"))
            if answer == "Cancel":
                wait_until(lambda: s.control(None, name=question, role="label") is None, 20,
                           "the question to go after Cancel", doomed=ended)
                assert app.poll() is None, "Cancel ended the program"
        assert s.wait_exit(app, 60) == 0, "the program did not end cleanly after Discard"
        assert "Shadows" not in xmp(moved), "adjustments were written into the moved photo"


if __name__ == "__main__":
    main(journey)
