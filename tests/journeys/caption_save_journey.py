"""A caption edit and Save leave the picture's colours alone.

A JPEG whose EXIF says "Uncalibrated" (as ExifTool writes whenever it makes an EXIF
block, and many cameras do) is an sRGB picture. The user opens it, types a caption in
File Info and saves with Ctrl+S: no JPEG options are asked (only the metadata is written),
the file holds the caption (ExifTool reads it) and the same colours (Pillow: no channel's
mean moves by more than half a level). Taken as Adobe RGB, each such save moved the red
mean by about 9 levels.
"""

import os
import subprocess

from journey import Session, full_size, idle_doom, main, require_tools, sha256, wait_until

CAPTION = "Harbour at dawn"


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
        subprocess.run(["exiftool", "-q", "-overwrite_original", "-ColorSpace=Uncalibrated", picture], check=True)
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
        s.key(win, "ctrl+s")
        written = lambda: os.path.exists(picture) and sha256(picture) != before_hash  # noqa: E731
        wait_until(written, 60, "the saved file", doomed=idle_doom(
            lambda: not written(), lambda: "the program is idle with the picture as it was (its windows: %s)" % (
                [s.title(w) for w in s.app_windows()],), looks=3))
        wait_until(lambda: CAPTION in subprocess.run(["exiftool", "-s3", "-Caption-Abstract", picture],
                                                     capture_output=True, text=True).stdout, 30, "the caption")
        assert not s.windows("JPEG"), "a caption's save asked for the JPEG options"
        after = channel_means(picture)
        moved = max(abs(a - b) for a, b in zip(after, before_means))
        assert moved <= 0.5, "channel means moved by %.2f levels: %s -> %s" % (moved, before_means, after)


if __name__ == "__main__":
    main(journey)
