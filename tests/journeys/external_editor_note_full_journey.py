"""Edit with External Editor onto a disk with room for the copy but not for the note kept
beside it: the folder of handed-over pictures lies on a small tmpfs, filled but for the
room a first copy took. The hand-over names its failure (the full disk), starts no editor
and leaves nothing in the folder but the filler; the picture stays in its window, which
quits without a question. Mounting the tmpfs needs root: elsewhere the journey skips."""

import os
import subprocess
import sys

from external_editor_quit_journey import stand_in_editor
from journey import SKIP, Session, main, wait_until

NOTE = r"^The picture could not be handed to the editor\.$"


def journey():
    with Session(accessibility=True) as s:
        disk = os.path.join(s.work, "disk")
        os.makedirs(disk)
        if subprocess.run(["mount", "-t", "tmpfs", "-o", "size=512k", "tmpfs", disk]).returncode != 0:
            print("a tmpfs cannot be mounted here (root is needed)")
            sys.exit(SKIP)
        try:
            folder = os.path.join(s.env()["XDG_STATE_HOME"], "Ordalith", "Handed Over")
            os.makedirs(os.path.dirname(folder), exist_ok=True)
            os.symlink(disk, folder)
            record, photo = stand_in_editor(s)
            with open(os.path.join(s.work, "mode"), "w") as f:
                f.write("skip")
            app = s.launch(photo)
            win = s.wait_window(r"photo\.png")
            s.menu(win, "Image", "Edit with External Editor", "Painter")
            # no doom: the stand-in editor's record is the only sign
            wait_until(lambda: os.path.exists(record) and "done" in open(record).read(), 30, "the first copy")
            first = open(record).read().splitlines()[0]
            taken = os.stat(first).st_blocks * 512
            for name in os.listdir(disk):
                os.remove(os.path.join(disk, name))
            room = os.statvfs(disk)
            with open(os.path.join(disk, "filler"), "wb") as f:
                f.write(b"\0" * (room.f_bavail * room.f_frsize - taken))

            s.menu(win, "Image", "Edit with External Editor", "Painter")

            def ended():
                if app.poll() is None:
                    return None
                app.end_judged = True
                return "the program ended (status %d)" % app.returncode
            s.wait_control(None, name=NOTE, role="label", timeout=30, doomed=ended)
            labels = " ".join(c.get_name() or "" for c in s.controls(role="label"))
            print("said: %r" % labels)
            assert "No space left on device" in labels, "the failure does not name the full disk: %r" % labels
            assert open(record).read().count("done") == 1, "the editor was started on the second copy"
            assert os.listdir(disk) == ["filler"], "the failed hand-over left %r" % os.listdir(disk)
            s.key(None, "Return")
            wait_until(lambda: not s.control(None, name=NOTE, role="label"), 30, "the note to go", doomed=ended)
            assert s.title(win).startswith("photo.png"), "the picture left its window: %r" % s.title(win)
            s.key(win, "ctrl+q")
            assert s.wait_exit(app, 60) == 0, "the program did not quit"
        finally:
            subprocess.run(["umount", "-l", disk])


if __name__ == "__main__":
    main(journey)
