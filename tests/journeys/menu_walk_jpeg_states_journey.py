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
from menu_walk import (Wrong, clipboard_bytes_hold, clipboard_holds, clipboard_image, clipboard_picture,
                       judged_apart, picture_filled, picture_framed, the_document, walk_image_window)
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


# Every edit of the Edit menu in these states (the selection's, the pastes'), each judged
# by the picture copied from the window with its alpha: another than the JPEG as made and
# than every other edit's; the fill and the frame each by its own look besides.
# Enlarge Selection marks the document edited, yet changes the selection alone.
EDITS = [path for path, effect in IMAGE_WINDOW_STATES.items() if path[0] == "Edit" and effect == "the title"
         and path != ("Edit", "Enlarge Selection")]
# Delete clears the selection (all of it) as Cut does, without the copy. Paste puts the
# picture where the pointer is, and the walk takes the pointer to the screen's bottom right
# corner once it chose an item: a paste that comes after that is Bottom Right's.
BOTTOM_RIGHT = ("Edit", "Paste Placed", "Bottom Right")
ALIKE = {("Edit", "Delete"): (("Edit", "Cut"),), ("Edit", "Cut"): (("Edit", "Delete"),),
         ("Edit", "Paste"): (BOTTOM_RIGHT,), BOTTOM_RIGHT: (("Edit", "Paste"),)}
VERDICTS = judged_apart({("Edit", "Fill with Foreground Colour"): picture_filled,
                         ("Edit", "Frame with Foreground Colour"): picture_framed}, EDITS, ALIKE, mode="RGBA")


def softened_copy(walk):
    """The clipboard's TIFF is the document's picture (all of it selected) with a soft
    edge: its opacity rises from clear at each side to nearly opaque some pixels in, and
    laid on white its side fades into the white where the plain copy's meets it in one
    step."""
    import numpy
    found = clipboard_image(walk, "TIFF", "RGBA")
    if isinstance(found, str):
        return found
    made = Image.open(walk.document).convert("RGB")
    wrong = the_document(found.convert("RGB"), made)
    if wrong:
        return Wrong(wrong)
    alpha = numpy.asarray(found.getchannel("A"), dtype=int)
    h, w = alpha.shape
    # Each side's opacity, a row or column at its middle, from the side inwards.
    sides = {"left": alpha[h // 2, :w // 4], "right": alpha[h // 2, ::-1][:w // 4],
             "top": alpha[:h // 4, w // 2], "bottom": alpha[::-1, w // 2][:h // 4]}
    for side, ramp in sides.items():
        inner = int(ramp[-1])
        # Clear at the edge, rising step by step to the inside's opacity within a few dozen pixels.
        if ramp[0] > 16 or inner < 128 or numpy.any(numpy.diff(ramp) < 0) or \
                not 2 <= int(numpy.argmax(ramp >= inner)) <= 64:
            return Wrong("the copy's opacity at its %s is %s from the side inwards: no soft edge%s" % (
                side, ramp[:16].tolist(), " (the plain Copy's opaque picture)" if alpha.min() == 255 else ""))
    # Laid on white, its side fades into the white in small steps, where the plain copy
    # meets it in one step.
    def steepest(picture):
        ground = Image.new("RGBA", (w + 16, h), (255, 255, 255, 255))
        ground.alpha_composite(picture, (16, 0))
        grey = numpy.asarray(ground.convert("L"), dtype=float)[h // 4:3 * h // 4, :48]
        return float(numpy.abs(numpy.diff(grey, axis=1)).max())
    soft, hard = steepest(found), steepest(made.convert("RGBA"))
    if soft > hard / 3:
        return Wrong("laid on white, the copy's left side steps by %.0f at most, the plain copy's by %.0f: not "
                     "softened" % (soft, hard))
    return ""


softened_copy.judged_by = ("xclip and Pillow: the clipboard's TIFF is the document's picture, its opacity rising "
                           "from clear at each side to nearly opaque inside, fading into white in steps a third "
                           "of the plain copy's at most")


# The copies, each judged by what another program pastes: the picture of the selection
# (all of the JPEG), the metadata's texts by the fields the JPEG was made with.
VERDICTS.update({
    ("Edit", "Copy"): clipboard_picture(the_document, "the document's picture (all of it selected)"),
    ("Edit", "Copy Softened"): softened_copy,
    ("Edit", "Copy Special", "EXIF as Text"): clipboard_holds("2026:05:04 10:20:30", what="the EXIF capture date"),
    ("Edit", "Copy Special", "ExifTool Data as Text"): clipboard_holds("2026:05:04 10:20:30",
                                                                       what="ExifTool's text with the capture date"),
    ("Edit", "Copy Special", "IPTC"): clipboard_bytes_hold(b"a walk", "the IPTC caption"),
})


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
                      skip=SKIP, expect=IMAGE_WINDOW_STATES, verdicts=VERDICTS, prepare=second_open_and_selected,
                      before=lambda walk: fill_clipboard(walk.s))


if __name__ == "__main__":
    main(journey)
