"""The browser's EXIF writes on a photo another program holds (flock, as a backup or sync
tool takes it): EXIF > Remove EXIF Tags… leaves the photo byte for byte (sha256) until
the program is idle again, and its one notice names the photo as in use; so does
Metadata > IPTC/XMP > Copy IPTC Date to EXIF (an ExifTool run). Let go, Remove EXIF Tags
removes the camera's make (ExifTool)."""

import json
import os
import subprocess
import time

from PIL import Image

import photos
from journey import Held, Session, idle_before, idle_doom, main, require_tools, sha256, text, wait_until

IN_USE = r"(?s).*held\.jpg\W* is in use by another program.*"
# The program waits this long for a file another program holds, then leaves it; a
# command may wait once to read the file and once to write it, and its notice comes a
# little after.
LOCK_WAIT = 5.0


def exif_tags(path):
    out = subprocess.run(["exiftool", "-j", "-n", "-G1", "-EXIF:all", path], check=True,
                         capture_output=True, text=True).stdout
    return json.loads(out)[0]


def journey():
    require_tools("exiftool")
    with Session(accessibility=True) as s:
        folder = os.path.join(s.home, "Pictures", "held")
        os.makedirs(folder)
        photo = os.path.join(folder, "held.jpg")
        exif = Image.Exif()
        exif[0x010F] = "Journeycam"
        exif[0x0110] = "JC-1"
        Image.new("RGB", (320, 240), (90, 140, 200)).save(photo, "JPEG", quality=85, exif=exif.tobytes())
        subprocess.run(["exiftool", "-q", "-overwrite_original", "-DateTimeOriginal=2024:05:01 10:00:00",
                        "-IPTC:DateCreated=2023:03:03", "-IPTC:TimeCreated=09:00:00", photo], check=True)

        app = s.launch("-browser", folder)
        browser = s.wait_front_window("^held$", min_width=800)
        photos.click_first_thumbnail(s, browser)
        s.key(browser, "ctrl+a")

        def remove_tags():
            s.menu(browser, "EXIF", "Remove EXIF Tags…")
            dialog = s.wait_window("^Remove EXIF Tags$", 30)
            # The date tags kept: a photo left without a tag is not written at all.
            s.press(s.wait_control(dialog, name="Add Date and Time Tags", role="push button"))
            kept = s.wait_control(dialog, name="Keep these tags.*", role="text")
            wait_until(lambda: text(kept).endswith("9292"), 10, "the date tags in the list")
            s.press(s.wait_control(dialog, name="OK", role="push button"))

        def held_command(what, command):
            """The command on the photo another program holds: the browser answers meanwhile,
            the photo keeps its bytes, and the one notice names it as in use."""
            before = sha256(photo)
            with Held(photo, 30):
                command()
                chosen = time.monotonic()

                def rewritten():
                    if app.poll() is not None:
                        return "the program ended (status %s)" % app.returncode
                    if sha256(photo) != before:
                        return "%s rewrote the photo while another program held it (make %r, date %r)" % (
                            what, exif_tags(photo).get("IFD0:Make"), exif_tags(photo).get("ExifIFD:DateTimeOriginal"))
                    return None
                # The browser answers meanwhile: the command does not wait on the other program.
                asked = time.monotonic()
                assert s.controls(browser, name="Search", role="text", limit=1), "the browser's search field went"
                took = time.monotonic() - asked
                assert took < 10, ("the browser did not answer for %.1f s while the photo was held: %s waits for the "
                                   "other program's lock on the main thread" % (took, what))
                # The command is over once the program is idle again; the photo must not change
                # meanwhile (a rewrite fails the wait at once, naming it).
                wait_until(idle_doom(lambda: True, lambda: "idle"), 20, "the program idle after " + what,
                           doomed=rewritten)
                assert sha256(photo) == before, rewritten()
                # The command's one notice names the photo as in use once the lock's wait is over.
                # Idle well past the lock's wait with no notice: the command ended without a word.
                silent = idle_doom(lambda: time.monotonic() - chosen > 2 * LOCK_WAIT + 3, lambda: (
                    "the program is idle %.1f s after %s with no word of the held photo (its windows: %s)" % (
                        time.monotonic() - chosen, what, [s.title(w) for w in s.app_windows()])))
                said = wait_until(lambda: s.controls(None, name=IN_USE, role="label"), 30,
                                  "the notice naming the held photo as in use",
                                  doomed=lambda: rewritten() or silent())
                print("held (%s, %.1f s): %s" % (what, time.monotonic() - chosen, said[0].get_name()))
                for _ in said:
                    s.key(None, "Return")
            assert sha256(photo) == before, "the photo changed once the other program let it go, with no command"

        held_command("Remove EXIF Tags", remove_tags)
        # A command whose ExifTool run is the only one to take the photo's lock.
        held_command("Copy IPTC Date to EXIF", lambda: s.menu(browser, "Metadata", "IPTC/XMP", "Copy IPTC Date to EXIF"))

        remove_tags()
        gone = lambda: "IFD0:Make" not in exif_tags(photo)  # noqa: E731
        wait_until(gone, 30, "the make removed once the photo was let go",
                   doomed=idle_before(s, gone, "the make removed once the photo was let go"))
        photos.quit_program(s, browser, app)


if __name__ == "__main__":
    main(journey)
