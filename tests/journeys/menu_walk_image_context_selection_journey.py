"""The image window's context menu over a selection: the JPEG of
menu_walk_image_context wholly selected and a small PNG on the clipboard at each fresh
start (and again as the menu opens), so that the menu shows the selection's items and
Paste; each item it shows chosen in turn with the effect menu_walk_effects.py's table
wants, and the program stays up."""

import os
import subprocess

from PIL import Image

from journey import main, require_tools, wait_until
from menu_walk import (clipboard_holds, clipboard_is_path, clipboard_picture, clipboard_says, judged_apart,
                       picture_filled, picture_framed, the_document, walk_image_window)
from menu_walk_effects import IMAGE_CONTEXT
from menu_walk_image_context_journey import make, open_menu

KNOWN = {}
# The two edits of the selection (all of the picture) that take the foreground colour,
# each judged by the picture it leaves, told apart from the other's.
VERDICTS = {
    ("Selection Menu", "Fill Selection with Foreground Colour"): picture_filled,
    ("Selection Menu", "Frame Selection with Foreground Colour"): picture_framed,
}
# Every edit of the menu over the selection, each judged by the picture copied from the
# window with its alpha: another than the JPEG as made and than every other edit's.
EDITS = [path for path, effect in IMAGE_CONTEXT.items() if path[0] == "Selection Menu" and effect == "the title"]
ALIKE = {}
VERDICTS = judged_apart(VERDICTS, EDITS, ALIKE, mode="RGBA")
# The copies, by what another program pastes.
VERDICTS.update({
    ("Selection Menu", "Copy"): clipboard_picture(the_document, "the document's picture (all of it selected)"),
    ("Selection Menu", "Copy Path"): clipboard_says(clipboard_is_path, "the document's path"),
    ("Selection Menu", "Copy EXIF as Text"): clipboard_holds("2026:05:04 10:20:30", what="the EXIF capture date"),
})
SKIP = {
    ("Selection Menu", "Show in File Manager"): "starts another program (the file manager)",
}


def fill_clipboard(s):
    """A small PNG on the clipboard, served by xclip: seen there once the clipboard gives
    back its own bytes. The program's picture left there by a Copy offers a PNG too, and
    taken for xclip's while xclip was still starting on a loaded machine, it let xclip's
    claim land during the next item, which then seemed to change nothing."""
    png = os.path.join(s.work, "clip.png")
    if not os.path.exists(png):
        Image.new("RGB", (40, 30), (10, 90, 250)).save(png)
    with open(png, "rb") as f:
        data = f.read()
    s.spawn(["xclip", "-selection", "clipboard", "-t", "image/png", "-i", png])

    def served():
        try:
            r = subprocess.run(["xclip", "-o", "-selection", "clipboard", "-t", "image/png"], env=s.env(),
                               capture_output=True, timeout=5)
        except subprocess.TimeoutExpired:
            return False  # the earlier owner's main thread busy: asked again
        return r.returncode == 0 and r.stdout == data

    wait_until(served, 10, "the PNG on the clipboard")


def select_and_fill_clipboard(s, window):
    fill_clipboard(s)
    s.activate(window)
    s.key(window, "ctrl+a")


def open_with_clipboard(walk):
    """The menu, the PNG put on the clipboard again first: an item before (Cut) may have
    left there what the next (Copy) puts, which would change nothing."""
    fill_clipboard(walk.s)
    open_menu(walk)


def journey():
    require_tools("xclip", "exiftool")
    walk_image_window("image window's context menu over a selection", make, titles=(), known=KNOWN, skip=SKIP,
                      expect=IMAGE_CONTEXT, verdicts=VERDICTS, popups={"Selection Menu": open_with_clipboard},
                      prepare=select_and_fill_clipboard)


if __name__ == "__main__":
    main(journey)
