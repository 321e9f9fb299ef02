"""A Save Scanned Pages that fails keeps the pages: the program runs in a mount namespace
of its own (unshare) in which one folder is a read-only tmpfs. Two pages scanned over
SANE's "test" backend into one TIFF ("ScanlinkScanType" 0) are saved into that folder:
the alert says why ("Read-only file system") and offers Try Again, Discard and Don't
Discard. Try Again brings the panel back, and saved elsewhere the TIFF holds the two
pages, each equal by Pillow to scanimage's."""

import io
import os
import subprocess
import sys

from journey import SKIP, Session, main, require_tools, scanimage_page, wait_until
from scan_pages_journey import RESOLUTION, backend, scan_pages, set_preferences


def read_only_mount_possible():
    """Whether a mount namespace of this user may mount a read-only tmpfs."""
    try:
        return subprocess.run(["unshare", "-rm", "sh", "-c", "mount -t tmpfs -o ro tmpfs /mnt"],
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=30).returncode == 0
    except (OSError, subprocess.TimeoutExpired):
        return False


def type_path(s, path):
    panel = s.wait_window("^Save Scanned Pages$")
    s.key(panel, "ctrl+a")
    s.type(panel, path)
    s.key(panel, "Return")


def journey():
    require_tools("scanimage", "unshare")
    if not read_only_mount_possible():
        # A file-system capability of the machine: without it the road cannot be driven here.
        print("no read-only tmpfs can be mounted in a user namespace here")
        sys.exit(SKIP)
    from PIL import Image, ImageChops, ImageSequence
    with Session(accessibility=True) as s:
        config = os.path.join(s.dir, "sane")
        backend(config)
        os.environ["SANE_CONFIG_DIR"] = config
        page = Image.open(io.BytesIO(scanimage_page(config, "test:0", RESOLUTION, os.path.join(config, "page.pnm"))))
        page = page.convert("RGB")
        picture = os.path.join(s.work, "picture.png")
        Image.new("RGB", (40, 30), (200, 100, 50)).save(picture)
        locked = os.path.join(s.work, "locked")
        os.makedirs(locked)

        set_preferences(s, ScanlinkScanType=0, ScanlinkMultipageOpenAfterSaving=False)
        mount = 'mount -t tmpfs -o ro tmpfs "$1" && shift && exec "$@"'
        s.launch(picture, under=("unshare", "-rm", "sh", "-c", mount, "sh", locked))
        win = s.wait_window(r"^picture\.png")
        scan_pages(s, win, 2, choose=True)

        type_path(s, os.path.join(locked, "pages.tif"))
        s.wait_control(name="^The scanned pages could not be saved\\.$", role="label", timeout=60)
        s.wait_control(name=r"(?s).*pages\.tif.*Read-only file system.*", role="label")
        s.wait_control(name="^Don't Discard$", role="push button")
        s.wait_control(name="^Discard$", role="push button")
        s.press(s.wait_control(name="^Try Again$", role="push button"))

        saved = os.path.join(s.work, "pages.tif")
        type_path(s, saved)
        wait_until(lambda: os.path.exists(saved) and not s.windows("^Save Scanned Pages$"), 60, "pages.tif to be saved")
        with Image.open(saved) as tiff:
            frames = [frame.convert("RGB") for frame in ImageSequence.Iterator(tiff)]
        assert len(frames) == 2, "the TIFF holds %d pages, not 2" % len(frames)
        for index, frame in enumerate(frames):
            assert frame.size == page.size, "page %d is %s, not %s" % (index, frame.size, page.size)
            worst = max(hi for _, hi in ImageChops.difference(frame, page).getextrema())
            assert worst == 0, "page %d differs from scanimage's by up to %d" % (index, worst)


if __name__ == "__main__":
    main(journey)
