"""The adjustments composer's changes on a full disk: the photo lies on a small tmpfs, the
composer gets its shadows raised, and the disk is then filled. Ctrl+Q answers at once with
the question why the changes could not be written (the disk full, named so; the writer's
own report of the failure, the full volume named, answered Continue, may come first), the
photo's bytes left as they were; Cancel keeps the program and its changes (a second
Ctrl+Q asks again, so nothing froze); with room
made, Retry writes them (ExifTool reads the raised shadows in the photo's XMP) and the
program ends with status 0. Mounting the tmpfs needs root: elsewhere the journey skips."""

import os
import subprocess
import sys

from adjustments_composer_journey import make_folder, shadows_raised_in_composer, xmp
from journey import SKIP, Session, idle_doom, main, require_tools, wait_until


def fill(folder):
    """Writes a file into the folder until its disk has no room left; answers its path."""
    filler = os.path.join(folder, "filler")
    fd = os.open(filler, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)
    try:
        while True:
            os.write(fd, b"\0" * 4096)
    except OSError:
        pass
    finally:
        os.close(fd)
    return filler


def journey():
    require_tools("exiftool")
    with Session(accessibility=True) as s:
        disk = os.path.join(s.work, "disk")
        os.makedirs(disk)
        if subprocess.run(["mount", "-t", "tmpfs", "-o", "size=4m", "tmpfs", disk]).returncode != 0:
            # A file-system capability of the machine, as the other journeys on a small
            # file system have: without it the road cannot be driven here.
            print("a tmpfs cannot be mounted here (root is needed)")
            sys.exit(SKIP)
        try:
            folder, (photo,) = make_folder(s, 1, (240, 180), parent=disk)
            app, _, composer = shadows_raised_in_composer(s, folder)
            filler = fill(disk)

            with open(photo, "rb") as f:
                written_before = f.read()

            def ended():
                if app.poll() is None:
                    return None
                app.end_judged = True
                return "the program ended (status %d) with the changes unwritten" % app.returncode

            def asking():
                labels = [c.get_name() or "" for c in s.controls(None, role="label")]
                return any("could not be read or written" in t or "because the volume is full" in t
                           or "could not be saved" in t for t in labels)

            unasked = idle_doom(lambda: not asking(), lambda: "the program is idle and asks nothing (its windows: %s)" % (
                [s.title(w) for w in s.app_windows()],), looks=3)

            def doomed():
                # A write that failed on the full disk leaves the photo as it was: its bytes
                # changed, the failure was put in place as if it had succeeded.
                try:
                    with open(photo, "rb") as f:
                        now = f.read()
                except OSError as e:
                    return "the photo cannot be read on the full disk any more (%s)" % e
                if now != written_before:
                    return "the photo's bytes changed on the full disk (%d bytes, were %d)" % (
                        len(now), len(written_before))
                return ended() or unasked()

            def question():
                labels = [c.get_name() or "" for c in s.controls(None, role="label")]
                if [t for t in labels if "could not be read or written" in t or "because the volume is full" in t]:
                    # The writer's own report of the failure comes first: taken note of.
                    s.press(s.wait_control(None, name="^Continue$", role="push button"))
                    return None
                return [t for t in labels if "could not be saved" in t] and "The disk is full." in labels

            for attempt in ("Cancel", "Retry"):
                s.key(composer, "ctrl+q")
                wait_until(question, 30, "the question naming the full disk", doomed=doomed)
                if attempt == "Retry":
                    os.remove(filler)
                s.press(s.wait_control(None, name="^%s$" % attempt, role="push button"))
                if attempt == "Cancel":
                    wait_until(lambda: not question(), 20, "the question to go after Cancel", doomed=ended)
                    assert app.poll() is None, "Cancel ended the program"
                    assert "Shadows" not in xmp(photo), "the changes were written to a full disk"
            assert s.wait_exit(app, 60) == 0, "the program did not end cleanly after Retry"
            tags = xmp(photo)
            assert abs(float(tags.get("Shadows", "nan")) - 0.4) < 1e-9, tags
        finally:
            subprocess.run(["umount", "-l", disk])


if __name__ == "__main__":
    main(journey)
