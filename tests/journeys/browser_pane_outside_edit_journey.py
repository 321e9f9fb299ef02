"""A photo edited by another program while the browser shows it: ExifTool writes a new
caption into its copy and renames that into place, the file's date kept (-P); the preview
pane's IPTC tab shows the new caption without View > Refresh. Then a write in place, the
date kept again (same file, same date, only its size and change time tell): the pane
follows that one too."""

import os
import subprocess

from PIL import Image

from journey import Session, main, require_tools, text, wait_until
from browser_metadata_pane_journey import thumbnail_centres
from browser_preview_tabs_journey import open_pane, show_tab


def caption(path):
    return subprocess.run(["exiftool", "-s3", "-IPTC:Caption-Abstract", path],
                          capture_output=True, text=True, check=True).stdout.strip()


def journey():
    require_tools("exiftool")
    with Session(accessibility=True) as s:
        folder = os.path.join(s.work, "edited")
        os.makedirs(folder)
        photo = os.path.join(folder, "A00.jpg")
        Image.new("RGB", (400, 300), (40, 90, 160)).save(photo, quality=90)
        subprocess.run(["exiftool", "-q", "-overwrite_original", "-IPTC:Caption-Abstract=Before the edit", photo],
                       check=True)
        # A date of whole seconds, which ExifTool's -P keeps exactly.
        os.utime(photo, (1716000000, 1716000000))

        app = s.launch("-browser", folder)
        browser = s.wait_window("^edited$")
        box = s.geometry(browser)
        shot = os.path.join(s.dir, "screen.png")
        mark = wait_until(lambda: thumbnail_centres(s.screenshot(shot), box, [(40, 90, 160)])[0], 60, "the thumbnail")
        s.click(*mark)
        open_pane(s, "^edited$")
        show_tab(s, "^edited$", "IPTC", "i")
        s.press(s.wait_control("^edited$", name="IPTC", role="page tab"))
        view = s.wait_control("^edited$", name="IPTC of A00.jpg")
        wait_until(lambda: "Before the edit" in (text(view) or ""), 60, "the first caption in the pane")

        # Another program's edit: a copy renamed into place, the date kept.
        date = os.stat(photo).st_mtime_ns
        inode = os.stat(photo).st_ino
        subprocess.run(["exiftool", "-q", "-P", "-overwrite_original", "-IPTC:Caption-Abstract=Written by ExifTool",
                        photo], check=True)
        assert caption(photo) == "Written by ExifTool" and os.stat(photo).st_mtime_ns == date
        assert os.stat(photo).st_ino != inode, "ExifTool wrote in place"
        wait_until(lambda: "Written by ExifTool" in (text(s.control("^edited$", name="IPTC of A00.jpg")) or ""),
                   30, "the new caption in the pane without a refresh")

        # A write in place, the date kept: the same file under the same date.
        inode = os.stat(photo).st_ino
        subprocess.run(["exiftool", "-q", "-P", "-overwrite_original_in_place",
                        "-IPTC:Caption-Abstract=Written in place", photo], check=True)
        assert caption(photo) == "Written in place" and os.stat(photo).st_mtime_ns == date
        assert os.stat(photo).st_ino == inode, "ExifTool renamed a copy into place"
        wait_until(lambda: "Written in place" in (text(s.control("^edited$", name="IPTC of A00.jpg")) or ""),
                   30, "the caption written in place in the pane without a refresh")

        s.key(browser, "ctrl+q")
        assert s.wait_exit(app, 60) == 0


if __name__ == "__main__":
    main(journey)
