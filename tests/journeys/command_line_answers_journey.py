"""What the command line answers, as a user types it: `ordalith -help` alone prints the
usage (with -multiscale's list of sizes) and ends at once, opening no window;
`-export_metadata photo.jpg -to other.png` is refused and leaves the picture's bytes as
they were (cmp), and so is `-convert photo.jpg -to font.ttf` over a font, left byte for
byte; `ordalith nothere.jpg` and `ordalith -browser /no/such/folder` start the
program and say in a notice on the screen (read over AT-SPI) which file or folder is not
there, where they used to say nothing or write to the error output only."""

import filecmp
import os
import shutil
import time

from PIL import Image

from journey import ManagedWindows, Session, main, wait_until


def notice_naming(s, path):
    """The text of a label on the screen that names the path, or None while none does."""
    for c in s.controls(None, role="label"):
        name = c.get_name() or ""
        if path in name:
            return name
    return None


def past(since_when, seconds, what):
    """A doomed check: once since_when() has named a moment (the launch served), the
    notice had `seconds` to show; past that it is not coming."""
    first = []

    def doomed():
        if not first and since_when():
            first.append(time.monotonic())
        if first and time.monotonic() - first[0] > seconds:
            return what
        return None
    return doomed


def journey():
    with Session(accessibility=True) as s:
        photo = os.path.join(s.work, "photo.jpg")
        Image.new("RGB", (40, 30), (200, 120, 40)).save(photo, quality=90)
        other = os.path.join(s.work, "other.png")
        Image.new("RGB", (8, 8), (9, 90, 180)).save(other)
        kept = os.path.join(s.dir, "other-before.png")
        shutil.copyfile(other, kept)

        # -help alone: the usage, status 0, no window, within seconds.
        watch = ManagedWindows(s)
        helped = s.launch("-help", log_name="help.log")
        wait_until(lambda: helped.poll() is not None, 10, "-help to end",
                   doomed=lambda: "-help showed windows: %s" % watch.seen() if watch.seen() else None)
        code = s.wait_exit(helped, 10)
        with open(helped.log_path, errors="replace") as f:
            usage = f.read()
        assert code == 0, "-help ended with %d: %s" % (code, usage[-400:])
        assert usage.startswith("Usage: ordalith"), "-help printed: %s" % usage[:400]
        assert "-multiscale <image> <folder> <sizes.plist>" in usage, "-multiscale's line: %s" % [
            line for line in usage.splitlines() if "multiscale" in line]
        assert not watch.seen(), "-help showed windows: %s" % watch.seen()

        # -export_metadata onto a picture: refused, the picture untouched.
        refused = s.launch("-export_metadata", photo, "-to", other, log_name="export.log")
        code = s.wait_exit(refused, 10)
        with open(refused.log_path, errors="replace") as f:
            said = f.read()
        assert code != 0, "-export_metadata -to other.png ended with success: %s" % said[-400:]
        assert filecmp.cmp(other, kept, shallow=False), "other.png was written over"
        assert ".xmp" in said and "other.png" in said, "the refusal does not say why: %s" % said[-400:]

        # -convert onto a file there already that holds no picture (a font): refused, the
        # font byte for byte as it was.
        font = os.path.join(s.work, "font.ttf")
        with open(font, "wb") as f:
            f.write(b"\x00\x01\x00\x00\x00\x0c\x00\x80\x00\x03\x00\x40OS/2 a font, no picture")
        font_kept = os.path.join(s.dir, "font-before.ttf")
        shutil.copyfile(font, font_kept)
        refused = s.launch("-convert", photo, "-to", font, log_name="convert.log")
        code = s.wait_exit(refused, 30)
        with open(refused.log_path, errors="replace") as f:
            said = f.read()
        assert filecmp.cmp(font, font_kept, shallow=False), "-convert wrote over font.ttf, which holds no picture"
        assert code != 0, "-convert -to font.ttf ended with success: %s" % said[-400:]
        assert "holds no picture" in said and "font.ttf" in said, "the refusal does not say why: %s" % said[-400:]

        # A file or a folder that is not there is said in a notice on the screen.
        missing = os.path.join(s.work, "nothere.jpg")
        app = s.launch(missing)
        ended = lambda: "the program ended (%s)" % app.poll() if app.poll() is not None else None
        # The notice comes during the launch, before the program's own window shows.
        launched = past(lambda: s.windows("^Ordalith$"), 3, "the launch ended (its window shows) with no notice")
        text = wait_until(lambda: notice_naming(s, missing), 20, "a notice naming %s" % missing,
                          doomed=lambda: ended() or launched())
        assert "does not exist" in text, text
        s.key(s.wait_window("^File Not Found$"), "Return")
        folder = os.path.join(s.work, "no", "such", "folder")
        # The running program takes the second launch, and says it too.
        second = s.launch("-browser", folder)
        handed = past(lambda: second.poll() is not None, 3, "the launch was handed over with no notice")
        text = wait_until(lambda: notice_naming(s, folder), 20, "a notice naming %s" % folder,
                          doomed=lambda: ended() or handed())
        assert "-browser" in text and "does not exist" in text, text
        assert not s.windows("^folder$"), "a browser opened on a folder that is not there"
        s.wait_exit(second, 30)
        s.key(s.wait_window("^Folder Not Found$"), "Return")
        s.key(s.wait_window("^Ordalith$", timeout=20), "ctrl+q")
        assert s.wait_exit(app, 60) == 0, "ordalith did not quit cleanly"


if __name__ == "__main__":
    main(journey)
