"""One batch of geometry, pixel, alpha, resolution and name functions, each set to a value
other than its default in the real add-function dialog (fields typed, menus chosen by
their keys): Crop Region (50, 40)-(450, 340), Mirror along the y-axis, Rotate 90 degrees
counter-clockwise, Invert, Fill Rectangle in percent (10 %, 20 %)-(40 %, 50 %), Set Alpha
Channel 77, Resolution 150 x 120 dpi, Add Text to File Name "cv_" before the name. Each
leaves its own mark, so numpy foresees every output pixel from the source PNG by the
functions' plain definitions and Pillow reads the result: its name, size, alpha, dpi and
every sample."""

import contextlib
import os
import re
import shutil

import numpy as np
from PIL import Image

from batch_crop_text_gamma_journey import add_function, bring_into_view
from convert_run_journey import choose_folder, converted, open_convert_window, start_run
from journey import (Session, full_size, idle_before, is_checked, main, quiet_since, replace_text,
                     require_tools, text, wait_until)

COUNT, SIZE = (6, (3000, 2000)) if full_size() else (3, (600, 400))
ADD_DIALOG = "^Add Batch Function$"


def make_gradient_pictures(folder, count, size, extension="png", picture=None):
    """count copies of a gradient (red across, green down, blue 160): every pixel differs
    from its neighbours, so a turn, a mirror or a crop shows in every sample. Copies of
    `picture` (an RGB array of that size, or a Pillow picture of any mode, saved as it is)
    instead when one is given."""
    os.makedirs(folder)
    w, h = size
    y, x = np.mgrid[0:h, 0:w]
    rgb = np.dstack([x * 255 // (w - 1), y * 255 // (h - 1), np.full((h, w), 160)]).astype(np.uint8)
    made = None
    if isinstance(picture, Image.Image):
        assert picture.size == (w, h), picture.size
        made, rgb = picture, np.asarray(picture.convert("RGB"))
    elif picture is not None:
        assert picture.shape == (h, w, 3), picture.shape
        rgb = np.ascontiguousarray(picture, dtype=np.uint8)
    first = os.path.join(folder, "img_000." + extension)
    (made or Image.fromarray(rgb, "RGB")).save(first, **({"quality": 95} if extension == "jpg" else {}))
    for i in range(1, count):
        shutil.copyfile(first, os.path.join(folder, "img_%03d.%s" % (i, extension)))
    return rgb


def grey_columns(levels, height):
    """An RGB picture `height` rows high whose columns are the grey levels given."""
    levels = np.asarray(levels).astype(np.uint8)
    return np.ascontiguousarray(np.repeat(np.broadcast_to(levels, (height, len(levels)))[..., None], 3, axis=2))


def newest(s, dialog, name, role, before):
    """The control of the function just added: the one past the `before` such controls the
    dialog held before it was added (the settings views stack in the order added)."""
    return wait_until(lambda: (lambda found: found[before] if len(found) > before else None)(
        s.controls(dialog, name=name, role=role)), 20, "the new %s %s" % (role, name))


def count(s, dialog, name, role):
    return len(s.controls(dialog, name=name, role=role))


def shows(field, value):
    """Whether the field shows the value: a number as a number, whatever decimals its
    formatter adds ("50" as "50.0")."""
    shown = text(field)
    if shown == str(value):
        return True
    try:
        return isinstance(value, (int, float)) and float(shown) == float(value)
    except ValueError:
        return False


def set_field(s, dialog, field, value):
    """Types value into the field (brought into view first) and leaves it with Tab."""
    bring_into_view(s, dialog, field)
    replace_text(s, field, str(value), expect=False)
    s.key(None, "Tab")
    wait_until(lambda: shows(field, value), 10, "%r to hold %r" % (field.get_name(), value))


def choose_item(s, dialog, menu, downs, shown):
    """Opens the menu and moves `downs` items down (up when negative) with the keys; the
    menu then shows `shown`."""
    bring_into_view(s, dialog, menu)
    before = set(s.app_windows())
    s.press(menu)
    wait_until(lambda: set(s.app_windows()) - before, 10, "the menu's list")
    s.key(None, *(["Down" if downs > 0 else "Up"] * abs(downs)), "Return")
    wait_until(lambda: menu.get_name() == shown, 10, "the menu to show %r" % shown)


def choose_colour(s, dialog, well, rgb):
    """Presses the colour well and types the colour (r, g, b) into the colour dialog's
    HTML field; OK takes it."""
    bring_into_view(s, dialog, well)
    s.press(well)
    chooser = s.wait_window("^Select Colou?r$")
    field = s.wait_control(chooser, name="HTML:", role="text")
    replace_text(s, field, "#%02x%02x%02x" % tuple(rgb), expect=False)
    s.key(None, "Tab")
    s.press(s.wait_control(chooser, name="OK", role="push button"))
    s.wait_no_window("^Select Colou?r$")


def choose_file(s, dialog, button, path, downs=None):
    """Presses the button (or opens the pop-up menu and moves `downs` items down to its
    entry that asks for a file), types the path into the file dialog it opens and
    confirms it; returns once that dialog has gone."""
    bring_into_view(s, dialog, button)
    before = set(s.app_windows())
    s.press(button)
    if downs is not None:
        listed = wait_until(lambda: set(s.app_windows()) - before, 10, "the menu's list")
        before |= listed
        s.key(None, *(["Down"] * downs), "Return")
    panel = wait_until(lambda: (lambda new: new[0] if new else None)(sorted(set(s.app_windows()) - before)), 30,
                       "the file dialog")
    s.key(panel, "ctrl+a")
    s.type(panel, path)
    s.key(panel, "Return")
    wait_until(lambda: panel not in s.app_windows(), 30, "the file dialog to close")


def add_with_fields(s, dialog, name, fields):
    """Adds the function and types its fields: a list of (label, value)."""
    before = {label: count(s, dialog, re.escape(label), "text") for label, _ in fields}
    add_function(s, dialog, name)
    for label, value in fields:
        set_field(s, dialog, newest(s, dialog, re.escape(label), "text", before[label]), value)


def add_with_menu(s, dialog, name, current, downs, shown):
    before = count(s, dialog, re.escape(current), "combo box")
    add_function(s, dialog, name)
    choose_item(s, dialog, newest(s, dialog, re.escape(current), "combo box", before), downs, shown)


def use_batch_as_png(s, browser, png=True, fmt="PNG"):
    """PNG (or the format named `fmt`) in the window's format menu (unless png is false:
    its JPEG stays) and the batch in use."""
    if png:
        s.choose_clicked(s.wait_control(browser, name="JPEG", role="combo box"), fmt)
    use = s.wait_control(browser, name="Use Batch", role="check box")
    if not is_checked(use):
        s.press(use)
    wait_until(lambda: is_checked(use), 10, "the batch in use")


def open_between(s, src, out):
    s.launch("-browser", src)
    browser = s.wait_front_window(".", min_width=800)
    open_convert_window(s, browser)
    choose_folder(s, browser, "From\u2026", src)
    choose_folder(s, browser, "To\u2026", out)
    return browser


def gradient_batch(s, count, size, also=None, picture=None, extension="png"):
    """Gradient pictures (or copies of `picture`) in Pictures/src (and what `also` adds
    there), an empty Pictures/out, and the convert window between them: (src, out,
    pictures, window)."""
    pictures = os.path.join(s.home, "Pictures")
    src, out = os.path.join(pictures, "src"), os.path.join(pictures, "out")
    source = make_gradient_pictures(src, count, size, extension, picture=picture)
    if also:
        also(src)
    os.makedirs(out)
    return src, out, source, open_between(s, src, out)


@contextlib.contextmanager
def add_dialog(s, browser):
    """The add-function dialog, opened by the window's + button; its OK, pressed when the
    block ends, takes the functions added in it."""
    s.press(s.wait_control(browser, name="\\+", role="push button"))
    dialog = s.wait_window(ADD_DIALOG)
    yield dialog
    s.press(s.wait_control(dialog, name="OK", role="push button"))
    s.wait_no_window(ADD_DIALOG)


def run_batch(s, browser, out, count, timeout=600):
    start_run(s, browser, lambda: converted(out) or s.windows("^Progress$"))
    wait_until(lambda: len(converted(out)) >= count and not s.windows("^Progress$"), timeout,
               "%d outputs" % count, interval=0.5,
               doomed=idle_before(s, lambda: len(converted(out)) >= count and not s.windows("^Progress$"),
                                  "%d outputs" % count))
    return converted(out)


def run_batch_settled(s, browser, out, expected, timeout=300):
    """Runs the batch where some sources leave no output (a condition skips them): the run
    is over once the outputs, as many as expected or more, have stayed the same for a
    while. The names written, sorted."""
    start_run(s, browser, lambda: converted(out) or s.windows("^Progress$"))
    since, last = [], [None]

    def settled():
        names = converted(out)
        same, last[0] = names == last[0], names
        return quiet_since(since, same and len(names) >= len(expected) and not s.windows("^Progress$"))
    wait_until(settled, timeout, "%d outputs" % len(expected), interval=0.2,
               doomed=idle_before(s, settled, "%d outputs" % len(expected)))
    return converted(out)


def journey():
    require_tools("xdotool")
    with Session(accessibility=True) as s:
        src, out, source, browser = gradient_batch(s, COUNT, SIZE)
        with add_dialog(s, browser) as dialog:
            add_with_fields(s, dialog, "Crop Region", [("Left:", 50), ("Top:", 40), ("Right:", 450), ("Bottom:", 340)])
            add_with_menu(s, dialog, "Mirror", "along the x-axis", 1, "along the y-axis")
            add_with_menu(s, dialog, "Rotate", "90\u00B0 CW", 2, "90\u00B0 CCW")
            add_function(s, dialog, "Invert")
            before = count(s, dialog, "pixels", "combo box")
            add_with_fields(s, dialog, "Fill Rectangle", [("Left:", 10), ("Top:", 20), ("Right:", 40), ("Bottom:", 50)])
            choose_item(s, dialog, newest(s, dialog, "pixels", "combo box", before), 1, "percent")
            add_with_fields(s, dialog, "Set Alpha Channel", [("Alpha:", 77)])
            add_with_fields(s, dialog, "Resolution", [("Horizontal:", 150), ("Vertical:", 120)])
            add_with_fields(s, dialog, "Add Text to File Name", [("Text:", "cv_")])
            choose_item(s, dialog, s.wait_control(dialog, name="after the name", role="combo box"), 1, "before the name")

        use_batch_as_png(s, browser)
        names = run_batch(s, browser, out, COUNT)
        assert names == ["cv_img_%03d.png" % i for i in range(COUNT)], names

        # The functions' plain definitions, in the batch's order.
        foreseen = source[40:340, 50:450]           # the region's left, top, right, bottom
        foreseen = foreseen[:, ::-1]                # mirrored along the y-axis: left and right swap
        foreseen = np.rot90(foreseen, 1)            # a quarter turn counter-clockwise
        foreseen = 255 - foreseen                   # inverted
        h, w = foreseen.shape[:2]
        foreseen = foreseen.copy()
        foreseen[round(h * 0.2):round(h * 0.5), round(w * 0.1):round(w * 0.4)] = 255  # white, in percent
        for name in names:
            with Image.open(os.path.join(out, name)) as im:
                assert im.mode == "RGBA" and im.size == (w, h), (name, im.mode, im.size)
                dpi = im.info.get("dpi")
                assert dpi and round(dpi[0]) == 150 and round(dpi[1]) == 120, (name, dpi)
                pixels = np.asarray(im)
            assert (pixels[..., 3] == 77).all(), "%s: alpha %s" % (name, np.unique(pixels[..., 3])[:8])
            diff = np.abs(pixels[..., :3].astype(int) - foreseen.astype(int)).max(axis=2)
            assert diff.max() <= 1, "%s: %d samples differ (by up to %d), the first at %s" % (
                name, int((diff > 1).sum()), diff.max(), np.argwhere(diff > 1)[0])
        print("%d outputs %s of %dx%d, alpha 77, 150 x 120 dpi, every sample as foreseen" % (COUNT, names[0], w, h))


if __name__ == "__main__":
    main(journey)
