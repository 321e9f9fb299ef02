"""A batch of the canvas, drawing and tone functions built in the real convert-and-modify
window: with real clicks the list [Crop 640 x 400, Insert Text (the file name, bottom
right, a chosen font), Gamma 1.2] is made in the add-function dialog, the list's
descriptions are read through the accessibility tree, the batch is saved and opened
again unchanged, and Convert writes one PNG per camera JPEG: 640 x 400 (identify), and
differing from the cropped, gamma-corrected photo (numpy) only in the text's box at the
bottom right."""

import os
import re
import shutil
import subprocess

import numpy as np
from PIL import Image

from convert_run_journey import choose_folder, converted, open_convert_window, start_run
from journey import (Session, extents, full_size, idle_before, is_checked, main, replace_text, require_tools, text,
                     wait_steady, wait_until)

# Camera-size pictures, as the engine works on them; the functions do the same to every
# file, so two dozen stand for a camera's folder.
COUNT, SIZE = (24, (6000, 4000)) if full_size() else (6, (1200, 800))
GAMMA = 1.2


def make_pictures(folder):
    """COUNT camera JPEGs: a smooth gradient, so that a crop and a gamma are easy to foresee."""
    os.makedirs(folder)
    w, h = SIZE
    y, x = np.mgrid[0:h, 0:w]
    rgb = np.dstack([(x * 255 // (w - 1)), (y * 255 // (h - 1)), np.full((h, w), 160)]).astype(np.uint8)
    first = os.path.join(folder, "img_000.jpg")
    Image.fromarray(rgb, "RGB").save(first, quality=95)
    for i in range(1, COUNT):
        shutil.copyfile(first, os.path.join(folder, "img_%03d.jpg" % i))


def double_click(s, control, timeout=20):
    """A real double click in the middle of the control, or of the one the function control
    finds at the click (found again if it went away before its place was read)."""
    if callable(control):
        s.click(*s.found_middle(control, timeout, "the control to double-click"))
    else:
        x, y, w, h = extents(control)
        s.click(x + w // 2, y + h // 2)
    s.run(["xdotool", "click", "--repeat", "2", "--delay", "80", "1"])


def bring_into_view(s, dialog, control):
    """Scrolls the dialog's list of settings (the wheel on its scroll bar, where it turns
    no control's value) until the control is wholly inside the visible part."""
    def inside():
        bars = [b for b in s.controls(dialog, role="scroll bar") if extents(b)[3] > extents(b)[2]]
        if not bars:
            return True
        bx, by, bw, bh = extents(bars[-1])
        x, y, w, h = extents(control)
        if y >= by and y + h <= by + bh:
            return True
        s.scroll(bx + bw // 2, by + bh // 2, 2 if y + h > by + bh else -2)
        return False
    wait_until(inside, 30, "%r in view" % control.get_name(), interval=0.2)


def batch_file_command(s, browser, downs, title, path):
    """A command of the Batch pull-down in the window's bottom row, chosen with the menu's
    keys (the accessibility bus lists no pop-up menu's items): Open (1 down), Append (2),
    Save (3); then the path typed into the file dialog titled `title`."""
    before = set(s.app_windows())
    s.press(s.wait_control(browser, name="Batch", role="push button"))
    wait_until(lambda: set(s.app_windows()) - before, 10, "the Batch menu")
    s.key(None, *(["Down"] * downs), "Return")
    panel = s.wait_window("^%s$" % title)
    s.key(panel, "ctrl+a")
    s.type(panel, path)
    s.key(panel, "Return")
    s.wait_no_window("^%s$" % title)


def add_function(s, dialog, name, search=None):
    """Types the search text (the name unless given) into the dialog's search field and
    double-clicks the catalogue entry of that name. The catalogue is filtered as the field
    changes, so the entry is looked for once the field holds the whole text, and clicked
    where it holds still, found again at the click: an entry the catalogue listed before
    the last letters came (Resolution among the Size functions) moves up as they come, and
    a loaded program took the double click on the place it had left."""
    field = s.wait_control(dialog, role="text", index=0)
    replace_text(s, field, search or name)

    def entry():
        return s.control(dialog, name=re.escape(name), role="table cell")

    def place():
        from gi.repository import GLib
        try:
            found = entry()
            return extents(found) if found is not None and extents(found)[2] > 0 else None
        except GLib.Error:
            return None  # the entry made again meanwhile
    wait_steady(place, 20, "the catalogue entry %s" % name)
    double_click(s, entry)


def journey():
    require_tools("identify", "xdotool")
    with Session(accessibility=True) as s:
        pictures = os.path.join(s.home, "Pictures")
        src, done = os.path.join(pictures, "src"), os.path.join(pictures, "done")
        make_pictures(src)
        os.makedirs(done)
        s.launch("-browser", src)
        browser = s.wait_front_window(".", min_width=800)
        open_convert_window(s, browser)
        choose_folder(s, browser, "From\u2026", src)
        choose_folder(s, browser, "To\u2026", done)

        s.press(s.wait_control(browser, name="\\+", role="push button"))
        dialog = s.wait_window("^Add Batch Function$")
        add_function(s, dialog, "Crop")
        width = s.wait_control(dialog, name="Width:", role="text", timeout=20)
        assert text(width) == "640" and text(s.control(dialog, name="Height:", role="text")) == "400"

        add_function(s, dialog, "Insert Text")
        name_cell = s.wait_control(dialog, name="File name", role="radio button", timeout=20)
        bring_into_view(s, dialog, name_cell)
        x, y, w, h = extents(name_cell)
        s.click(x + 8, y + h // 2)  # the circle, where a radio button takes its click
        wait_until(lambda: is_checked(name_cell), 10, "the file name chosen")
        corner = s.wait_control(dialog, name="Alignment bottom right")
        bring_into_view(s, dialog, corner)
        s.press(corner)
        font = s.wait_control(dialog, role="combo box", index=0)  # the font, the first menu of the text's settings
        bring_into_view(s, dialog, font)
        font_before = font.get_name()
        s.open_popup(font)
        s.key(None, "Down", "Return")
        wait_until(lambda: s.control(dialog, role="combo box", index=0).get_name() != font_before, 10,
                   "another font chosen")

        add_function(s, dialog, "Gamma")
        gamma = s.wait_control(dialog, name="Gamma:", role="text", timeout=20)
        bring_into_view(s, dialog, gamma)
        replace_text(s, gamma, "1.2", expect=False)
        s.press(s.wait_control(dialog, name="OK", role="push button"))
        s.wait_no_window("^Add Batch Function$")

        # The list's lines, as a screen reader reads them.
        expected = ["640x400 points", "<filename> \u25F2 {\u21900 : \u21910} ", "correction: 1.20"]
        wait_until(lambda: all(s.control(browser, name=re.escape(e), role="table cell") for e in expected), 20,
                   "the batch list's descriptions %r" % expected)

        # Saved, opened again and saved once more: the same file.
        first, second = os.path.join(s.home, "first.odaction"), os.path.join(s.home, "second.odaction")
        batch_file_command(s, browser, 3, "Save Batch", first)
        wait_until(lambda: os.path.exists(first), 20, "the batch saved")
        batch_file_command(s, browser, 1, "Open Batch", first)
        wait_until(lambda: all(s.control(browser, name=re.escape(e), role="table cell") for e in expected), 20,
                   "the opened batch's descriptions")
        assert len(s.controls(browser, name=re.escape(expected[0]), role="table cell")) == 1, "the batch was appended"
        batch_file_command(s, browser, 3, "Save Batch", second)
        wait_until(lambda: os.path.exists(second) and os.path.getsize(second) > 0, 20, "the batch saved again")
        subprocess.run(["cmp", first, second], check=True)

        # PNG, through the format menu's own item.
        s.choose_clicked(s.wait_control(browser, name="JPEG", role="combo box"), "PNG")
        use = s.wait_control(browser, name="Use Batch", role="check box")
        if not is_checked(use):
            s.press(use)
        wait_until(lambda: is_checked(use), 10, "the batch in use")

        start_run(s, browser, lambda: converted(done))
        wait_until(lambda: len(converted(done)) == COUNT and not s.windows("^Progress$"), 1800, "%d outputs" % COUNT,
                   doomed=idle_before(s, lambda: len(converted(done)) == COUNT and not s.windows("^Progress$"),
                                      "%d outputs" % COUNT))
        names = sorted(converted(done))
        assert names == ["img_%03d.png" % i for i in range(COUNT)], names[:5]
        sizes = subprocess.run(["identify", "-format", "%m %w %h\n"] + [os.path.join(done, n) for n in names],
                               capture_output=True, text=True, check=True).stdout.split("\n")
        assert all(line == "PNG 640 400" for line in sizes if line), set(sizes)
        assert len([line for line in sizes if line]) == COUNT

        # The photo's middle, gamma-corrected, is what each output holds outside the text.
        with Image.open(os.path.join(src, "img_000.jpg")) as im:
            photo = np.asarray(im.convert("RGB")).astype(np.float64)
        w, h = SIZE
        left, top = (w - 640) // 2, (h - 400) // 2
        foreseen = 255.0 * (photo[top:top + 400, left:left + 640] / 255.0) ** (1 / GAMMA)
        for name in (names[0], names[-1]):
            with Image.open(os.path.join(done, name)) as im:
                out = np.asarray(im.convert("RGB")).astype(np.float64)
            diff = np.abs(out - foreseen).max(axis=2)
            marks = np.argwhere(diff > 40)
            assert len(marks) > 20, "%s: no text drawn" % name
            assert marks[:, 0].min() >= 300 and marks[:, 1].min() >= 400, \
                "%s: text pixels outside the bottom-right box: from row %d, column %d" % (
                    name, marks[:, 0].min(), marks[:, 1].min())
            rest = diff.copy()
            rest[marks[:, 0].min():, marks[:, 1].min():] = 0
            assert rest.max() <= 8, "%s: the picture differs by %d outside the text" % (name, rest.max())
        print("%d outputs of 640 x 400 with the name at the bottom right" % COUNT)


if __name__ == "__main__":
    main(journey)
