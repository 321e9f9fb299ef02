"""A caption edit and Save leave the picture's colours alone.

A JPEG whose EXIF says "Uncalibrated" (as ExifTool writes whenever it makes an EXIF
block, and many cameras do) is an sRGB picture. The user opens it, types a caption in
File Info and saves with Ctrl+S: no JPEG options are asked (only the metadata is written),
the file holds the caption (ExifTool reads it), its EXIF description and its comment as they
were, and the same colours (Pillow: no channel's mean moves by more than half a level).
Taken as Adobe RGB, each such save moved the red mean by about 9 levels.

The first Ctrl+S is made while another program holds the file (flock): the window keeps
answering over the accessibility bus meanwhile, the file stays as it was and a note says
it is in use; held for 2 s only, the save waits for it and then writes.
"""

import os
import subprocess
import time

from journey import Held, Session, full_size, idle_doom, main, require_tools, sha256, wait_until

CAPTION = "Harbour at dawn"
DESCRIPTION = "Boats at the quay"
COMMENT = "Shot from the pier"
IN_USE = r"(?s).*harbour\.jpg\W* is in use by another program.*"


def channel_means(path):
    from PIL import Image, ImageStat
    return ImageStat.Stat(Image.open(path).convert("RGB")).mean


def journey():
    require_tools("exiftool")
    with Session(accessibility=True) as s:
        from PIL import Image
        width, height = (3000, 2000) if full_size() else (300, 200)
        picture = os.path.join(s.work, "harbour.jpg")
        im = Image.new("RGB", (width, height))
        im.putdata([((x * 255) // width, (y * 255) // height, 140) for y in range(height) for x in range(width)])
        im.paste((255, 0, 0), (0, 0, width // 20, height // 20))  # the marked corner
        im.paste((222, 37, 60), (width // 3, height // 3, width // 2, height // 2))
        im.save(picture, quality=92)
        subprocess.run(["exiftool", "-q", "-overwrite_original", "-ColorSpace=Uncalibrated",
                        "-EXIF:ImageDescription=" + DESCRIPTION, "-File:Comment=" + COMMENT, picture], check=True)
        before_means, before_hash = channel_means(picture), sha256(picture)

        s.launch(picture)
        win = s.wait_window(r"^harbour\.jpg")
        s.activate(win)
        # Image > File Info...
        s.menu(win, "Image", "File Info…")
        dialog = s.wait_window("^File Info$")
        s.activate(dialog)
        s.press(s.wait_control("^File Info$", name="Caption:", role="text"), keys_follow=True)
        s.type(None, CAPTION)
        s.key(None, "Return")  # OK
        s.wait_no_window("^File Info$")
        written = lambda: os.path.exists(picture) and sha256(picture) != before_hash  # noqa: E731
        # Another program (a backup or sync tool) holds the file as the user saves: the
        # save waits for it off the main thread (the window keeps answering), leaves the
        # file as it was and, the other program still holding it, says the file is in use.
        with Held(picture, 20):
            s.key(win, "ctrl+s")
            time.sleep(1)
            asked = time.monotonic()
            assert s.controls(win, role="menu bar", menus=True, limit=1), "the window's menu bar went"
            took = time.monotonic() - asked
            assert took < 3, ("the window did not answer for %.1f s while another program held the picture: the save "
                              "waits for the other program's lock on the main thread" % took)
            in_use = wait_until(lambda: s.controls(None, name=IN_USE, role="label", limit=1), 30,
                                "the note that the picture is in use",
                                doomed=lambda: "the picture was written while another program held it" if written()
                                else None)
            print("held: %s" % in_use[0].get_name())
            assert not written(), "the picture was written while another program held it"
            s.key(None, "Return")
            wait_until(lambda: not s.controls(None, name=IN_USE, role="label", limit=1), 10, "the note closed")
        # Held again and let go within the save's wait: the save goes on once the other
        # program is done (no note) and writes the file.
        with Held(picture, 2):
            s.key(win, "ctrl+s")
            said = lambda: s.controls(None, name=IN_USE, role="label", limit=1)  # noqa: E731
            wait_until(lambda: written() or said(), 25, "the save once the picture is let go")
            assert not said(), "the save said the picture is in use instead of waiting 2 s for the other program"
        wait_until(written, 60, "the saved file", doomed=idle_doom(
            lambda: not written(), lambda: "the program is idle with the picture as it was (its windows: %s)" % (
                [s.title(w) for w in s.app_windows()],), looks=3))
        wait_until(lambda: CAPTION in subprocess.run(["exiftool", "-s3", "-Caption-Abstract", picture],
                                                     capture_output=True, text=True).stdout, 30, "the caption")
        assert not s.windows("JPEG"), "a caption's save asked for the JPEG options"
        # The EXIF description and the file's comment stay each what they were.
        found = subprocess.run(["exiftool", "-s3", "-EXIF:ImageDescription", "-File:Comment", picture],
                               capture_output=True, text=True).stdout.splitlines()
        assert found == [DESCRIPTION, COMMENT], "the description and the comment after the save: %r" % found
        after = channel_means(picture)
        moved = max(abs(a - b) for a, b in zip(after, before_means))
        assert moved <= 0.5, "channel means moved by %.2f levels: %s -> %s" % (moved, before_means, after)


if __name__ == "__main__":
    main(journey)
