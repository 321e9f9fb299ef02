"""Ctrl+Q while a dialog is up quits as it does without one: a photo is inverted (unsaved)
and Image > Canvas Size... opened; Ctrl+Q cancels the dialog (the photo keeps its size)
and the Quit asks about the photo. Cancel keeps the program and the photo's changes;
Ctrl+Q with the dialog up again, then Don't Save, ends the program cleanly with the file
as it was (sha256)."""

import os
import time

from PIL import Image

from journey import Session, main, sha256, wait_until

QUESTION = r"(?s)Do you want to save the changes.*photo\.png.*"


def journey():
    with Session(accessibility=True) as s:
        photo = os.path.join(s.work, "photo.png")
        Image.new("RGB", (64, 48), (40, 90, 200)).save(photo)
        before = sha256(photo)
        app = s.launch(photo)
        win = s.wait_window(r"^photo\.png")
        s.menu(win, "Adjust", "Invert")
        s.wait_title(win, r"\*")

        def quit_over_dialog():
            s.menu(win, "Image", "Canvas Size...")
            dialog = s.wait_window(r"^Canvas Size$")
            s.key(dialog, "ctrl+q")

            pressed = time.monotonic()

            def doomed():
                if app.poll() is not None:
                    return "the program ended (status %s) with the photo unsaved, unasked" % app.returncode
                if time.monotonic() - pressed > 3 and s.windows(r"^Canvas Size$"):
                    return "Ctrl+Q did nothing over the Canvas Size dialog: it is still up, nothing asked"
                return None
            wait_until(lambda: s.control(name=QUESTION, role="label"), 20,
                       "the Quit's question about the photo over the Canvas Size dialog", doomed=doomed)
            assert not s.windows(r"^Canvas Size$"), "the dialog stayed up under the Quit's question"

        quit_over_dialog()
        s.press(s.wait_control(name="^Cancel$", role="push button"))
        wait_until(lambda: s.control(name=QUESTION, role="label") is None, 20, "the question to go after Cancel")
        assert app.poll() is None, "Cancel ended the program (%s)" % app.returncode
        assert "*" in s.title(win), "the photo lost its changes: %r" % s.title(win)

        quit_over_dialog()
        s.press(s.wait_control(name="^Don't Save$", role="push button"))
        assert s.wait_exit(app, 30) == 0, "Don't Save did not end the program cleanly"
        assert sha256(photo) == before, "the photo's file was written"


if __name__ == "__main__":
    main(journey)
