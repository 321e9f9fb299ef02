"""A request to end (SIGTERM, as at logout) while the folder of the unsaved pictures lies
on a full tmpfs: a photo is inverted (unsaved), the program is told to end and ends with
the signal, keeping nothing. The next start says which work could not be kept and why
(the photo, the full volume), once: a third start says nothing of it. Mounting the tmpfs
needs root: elsewhere the journey skips."""

import os
import signal
import subprocess
import sys

from composer_full_disk_quit_journey import fill
from journey import SKIP, Session, main, wait_until

NOTE = r"(?s)Some unsaved work could not be kept when Ordalith was ended\..*"


def journey():
    from PIL import Image
    with Session(accessibility=True) as s:
        disk = os.path.join(s.work, "disk")
        os.makedirs(disk)
        if subprocess.run(["mount", "-t", "tmpfs", "-o", "size=256k", "tmpfs", disk]).returncode != 0:
            print("a tmpfs cannot be mounted here (root is needed)")
            sys.exit(SKIP)
        try:
            kept = os.path.join(s.env()["XDG_STATE_HOME"], "Ordalith", "Unsaved Pictures")
            os.makedirs(os.path.dirname(kept), exist_ok=True)
            os.symlink(disk, kept)
            fill(disk)
            source = os.path.join(s.work, "photo.png")
            Image.new("RGB", (64, 48), (40, 90, 200)).save(source)
            app = s.launch(source)
            win = s.wait_window(r"^photo\.png")
            s.menu(win, "Adjust", "Invert")
            s.wait_title(win, r"\*")
            app.send_signal(signal.SIGTERM)
            status = s.wait_exit(app, 30)
            assert status == -signal.SIGTERM, "told to end, the program ended with %d" % status
            assert [f for f in os.listdir(kept) if f != "filler"] == [], "kept on a full disk: %r" % os.listdir(kept)

            again = s.launch()

            def ended():
                if again.poll() is None:
                    return None
                again.end_judged = True
                return "the second start ended (status %d)" % again.returncode
            note = wait_until(lambda: s.control(name=NOTE, role="label"), 60,
                              "the next start's note of the work not kept", doomed=ended)
            labels = " ".join(c.get_name() or "" for c in s.controls(role="label"))
            print("told: %r" % labels)
            assert "\u201Cphoto.png\u201D" in labels, "the note does not name the photo: %r" % labels
            assert "volume is full" in labels, "the note does not give the full disk as the reason: %r" % labels
            s.key(note, "Return")
            wait_until(lambda: not s.control(name=NOTE, role="label"), 30, "the note to go", doomed=ended)
            s.key(s.wait_front_window("."), "ctrl+q")
            assert s.wait_exit(again, 60) == 0, "the second start did not quit"
            records = os.path.join(s.env()["XDG_STATE_HOME"], "Ordalith", "Ended Runs")
            assert not os.listdir(records), "records outlived the runs: %r" % os.listdir(records)

            third = s.launch()
            s.wait_front_window(".")
            assert not s.control(name=NOTE, role="label"), "the note came again at the third start"
            s.key(s.wait_front_window("."), "ctrl+q")
            assert s.wait_exit(third, 60) == 0, "the third start did not quit"
        finally:
            subprocess.run(["umount", "-l", disk])


if __name__ == "__main__":
    main(journey)
