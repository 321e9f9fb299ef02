"""The image window's File, Edit and GPS menus in the states their other items need, each
item these states enable chosen in turn with the effect menu_walk_effects.py's table
wants (the items that answer on the JPEG as it opens are menu_walk_jpeg's): a JPEG with a
capture date, an EXIF thumbnail, a GPS position and IPTC fields, a second picture open
beside it, all of the JPEG selected and a small PNG on the clipboard (put there again
before each item, so that a Copy after a Cut of the same pixels still changes it).

Left disabled, and why: File > Revert, Redo (an item before to take back); Save All and
Force Save All (To…) (edited documents: save_all and force_save_all_to); Align Two
Images… (two pinned windows: align_images); Export Pages as PDF… (a document of pages:
container_pages); Continue Slide Show (a slide show left); Import > No Import Modules
(the note that none is installed); Paste as Frame, Paste IPTC, Paste Placed > At the
Source Location (the program's own copy of a frame, IPTC fields or a cut-out on the
clipboard); Select Unapplied Crop (a crop not applied); the GPS track items (a track
loaded: gps_track_stream)."""

import os
import subprocess

from PIL import Image, ImageDraw

from journey import main, require_tools, wait_until
from menu_walk import walk_image_window
from menu_walk_effects import IMAGE_WINDOW, IMAGE_WINDOW_STATES
from menu_walk_image_context_selection_journey import fill_clipboard

KNOWN = {}
SKIP = {
    ("GPS", "Show in Google Maps"): "starts another program (the web browser)",
    ("GPS", "Show in OpenStreetMap"): "starts another program (the web browser)",
    ("GPS", "Show in OpenStreetBrowser"): "starts another program (the web browser)",
    ("GPS", "Show in Apple Maps"): "starts another program (the web browser)",
    # What answers on the JPEG as it opens is walked there.
    **{path: "walked on the JPEG as it opens (menu_walk_jpeg)" for path in IMAGE_WINDOW
       if path[0] in ("File", "Edit", "GPS")},
}


def make(folder):
    """The JPEG with its metadata (ExifTool writes it), and the second picture beside it."""
    path = os.path.join(folder, "walk.jpg")
    im = Image.new("RGB", (640, 400), (200, 40, 90))
    ImageDraw.Draw(im).rectangle((40, 30, 300, 200), fill=(20, 200, 40))
    im.save(path, quality=92)
    thumb = os.path.join(folder, "thumb.jpg")
    im.resize((160, 100)).save(thumb, quality=80)
    subprocess.run(["exiftool", "-q", "-overwrite_original", "-DateTimeOriginal=2026:05:04 10:20:30",
                    "-ThumbnailImage<=" + thumb, "-GPSLatitude=48.1372", "-GPSLatitudeRef=N",
                    "-GPSLongitude=11.5756", "-GPSLongitudeRef=E", "-IPTC:Keywords=walk",
                    "-IPTC:Caption-Abstract=a walk", path], check=True)
    os.remove(thumb)
    Image.new("RGB", (320, 200), (30, 60, 200)).save(os.path.join(folder, "second.png"))
    return path


def second_open_and_selected(s, window):
    """The second picture opened in the running program, then the JPEG in front again,
    wholly selected, and the PNG on the clipboard."""
    before = set(s.app_windows())
    s.launch(os.path.join(s.work, "second.png"))
    wait_until(lambda: any(s.title(w).startswith("second.png") for w in set(s.app_windows()) - before), 60,
               "the second picture's window")
    fill_clipboard(s)
    s.activate(window)
    s.key(window, "ctrl+a")


def journey():
    require_tools("xclip", "exiftool")
    walk_image_window("image window in its other states", make, titles=("File", "Edit", "GPS"), known=KNOWN,
                      skip=SKIP, expect=IMAGE_WINDOW_STATES, prepare=second_open_and_selected, before=lambda walk: fill_clipboard(walk.s))


if __name__ == "__main__":
    main(journey)
