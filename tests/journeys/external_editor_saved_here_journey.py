"""A copy handed to another program (the stand-in editor paints it red and saves it in
place), kept at the Quit's question, is the user's from then on: the next start does not
offer it again, and opened from the command line, edited (Select All, Delete) and saved
in its window here, it is the user's own save: the Quit asks nothing about it, and the
file stays with the save (Pillow: no longer red)."""

import os

from external_editor_quit_journey import stand_in_editor
from journey import Session, main, quiet_since, quit_doom, wait_saved, wait_until

CHANGED_THERE = r"(?s).*handed to another program.*changed there.*"


def journey():
    from PIL import Image
    with Session(accessibility=True) as s:
        record, photo = stand_in_editor(s)
        app = s.launch(photo)
        win = s.wait_window(r"photo\.png")
        s.menu(win, "Image", "Edit with External Editor", "Painter")

        def handed():
            lines = open(record).read().splitlines() if os.path.exists(record) else []
            return [line for line in lines if line != "done"] if "done" in lines else None
        # no doom: the stand-in editor's record is the only sign; a program that ends fails at once
        copy = wait_until(handed, 30, "the editor to change its copy")[0]
        assert Image.open(copy).convert("RGB").getpixel((3, 3)) == (255, 0, 0)
        s.key(win, "ctrl+q")
        s.press(lambda: s.control(name="^Keep$", role="push button"))
        assert s.wait_exit(app, 60) == 0, "the program did not end cleanly after Keep"

        # The next start, on the kept copy: no offer of it again.
        app = s.launch(copy)
        title = r"^%s" % os.path.basename(copy).replace(".", r"\.")

        def offered():
            if s.control(name=CHANGED_THERE, role="label"):
                return "the copy kept at the Quit was offered again by the next start"
            return None
        # Shown and active, for the window manager and the program: an offer would stand
        # above it, holding the program.
        win = wait_until(lambda: s.windows(title), 60, "the copy's window", doomed=offered)[0]

        settled = []

        def active():
            # Active for a quiet moment: the start's offers come on its first turn, after
            # the windows show, and take the focus from them.
            if s.active_window() != win:
                s.run(["xdotool", "windowactivate", str(win)], check=False, timeout=10)
                return quiet_since(settled, False)
            return quiet_since(settled, s._program_agrees_active(win))
        wait_until(active, 30, "the copy's window to be active", interval=0.1, doomed=offered)
        since = os.stat(copy).st_mtime_ns
        s.key(win, "ctrl+a")
        s.key(win, "Delete")
        s.key(win, "ctrl+s")
        wait_saved(s, win, copy, since)
        saved = Image.open(copy).convert("RGB").getpixel((3, 3))
        assert saved != (255, 0, 0), "the save left the copy red"

        quitting = quit_doom(s)
        s.key(win, "ctrl+q")

        def asked():
            if s.control(name=CHANGED_THERE, role="label"):
                return "the Quit asks about the user's own save as the other program's changes"
            return quitting()
        wait_until(lambda: app.poll() is not None, 60, "the program to quit", doomed=asked)
        assert s.wait_exit(app, 5) == 0
        assert os.path.exists(copy), "the user's save went with the Quit"
        assert Image.open(copy).convert("RGB").getpixel((3, 3)) == saved, "the user's save changed at the Quit"


if __name__ == "__main__":
    main(journey)
