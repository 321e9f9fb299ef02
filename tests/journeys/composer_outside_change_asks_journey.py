"""The adjustments composer's unsaved changes to a photo another program rewrites: the
shadows are raised, then another program saves new content over the photo (Pillow, a
narrower picture, and ExifTool a headline). The composer asks (Keep My Changes, Reload)
instead of reloading; a Ctrl+Q while the question is up ends nothing and leaves it up;
Escape keeps the changes, and Ctrl+Q writes them into the photo as it is now (ExifTool
reads the shadows and the other program's headline; Pillow finds its picture)."""

import subprocess
import time

from PIL import Image

from adjustments_composer_journey import make_folder, shadows_raised_in_composer, xmp
from journey import Session, main, require_tools, wait_until

QUESTION = r"^The file \u201CA00\.jpg\u201D has been changed by another program\.$"


def journey():
    require_tools("exiftool")
    with Session(accessibility=True) as s:
        folder, names = make_folder(s, 1, (240, 180))
        app, browser, composer = shadows_raised_in_composer(s, folder)
        Image.new("RGB", (200, 150), (60, 60, 60)).save(names[0], quality=92)
        subprocess.run(["exiftool", "-q", "-overwrite_original", "-XMP-photoshop:Headline=Theirs", names[0]],
                       check=True)

        def ended():
            if app.poll() is None:
                return None
            app.end_judged = True
            return "the program ended (status %d)" % app.returncode
        s.wait_control(None, name=QUESTION, role="label", timeout=30, doomed=ended)
        s.key(None, "ctrl+q")
        time.sleep(2)
        assert app.poll() is None, "a quit while the question was up ended the program (status %d)" % app.returncode
        assert s.control(None, name=QUESTION, role="label"), "a quit while the question was up took it away"
        s.key(None, "Escape")
        wait_until(lambda: s.control(None, name=QUESTION, role="label") is None, 20, "the question to go",
                   doomed=ended)
        s.key(None, "ctrl+q")
        assert s.wait_exit(app, 60) == 0, "the program did not end cleanly"
        tags = xmp(names[0])
        assert tags.get("Shadows", "").startswith("0.4"), "the kept shadows were not written: %r" % tags
        assert tags.get("Headline") == "Theirs", "the other program's metadata is gone: %r" % tags
        with Image.open(names[0]) as im:
            assert im.size == (200, 150), "the other program's picture is gone: %r" % (im.size,)


if __name__ == "__main__":
    main(journey)
