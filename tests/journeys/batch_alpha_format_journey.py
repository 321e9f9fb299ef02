"""A batch of two functions built in the real convert-and-modify window: "+" opens the
add-function dialog, where Set Alpha Channel and Change Format are found by searching and
added by double clicks, and PNG is chosen in Change Format's format menu. The batch list
then describes them as "128" and "PNG" (read through the accessibility tree). Convert
writes every JPEG as a PNG whose alpha Pillow reads as 128 everywhere. The batch saved
to a file, opened again and saved once more gives the same bytes."""

import filecmp
import os

from PIL import Image

from batch_crop_text_gamma_journey import add_function
from journey import Session, full_size, idle_before, is_checked, main, text, wait_until
from convert_run_journey import converted, make_pictures, open_convert_between, start_run

# Camera-size pictures, as the engine works on them; the functions do the same to every
# file, so two dozen stand for a camera's folder.
COUNT, SIZE = (24, (4000, 3000)) if full_size() else (12, (400, 300))
ADD_DIALOG = "^Add Batch Function$"


def description_cells(s, window):
    """The batch list's description column, row by row."""
    cells = [c for c in s.controls(window, role="table cell")]
    return [text(c) for c in cells]


def batch_file(s, window, downs, path, title):
    """The Batch button's menu (Open\u2026, Append\u2026, Save\u2026), its item chosen by
    the arrow keys, the file typed into its panel."""
    button = s.wait_control(window, name="Batch", role="push button")

    def panel():
        if not s.windows(title):
            before = set(s.app_windows())
            s.press(button)
            # The keys go to the menu once it is there, a window of its own.
            if wait_until(lambda: set(s.app_windows()) - before, 10, "the Batch menu"):
                s.key(None, *(["Down"] * downs), "Return")
        return s.windows(title)
    panel = wait_until(panel, 60, "the panel " + title, interval=2.0)[0]
    s.key(panel, "ctrl+a")
    s.type(panel, path)
    s.key(panel, "Return")
    s.wait_no_window(title)


def journey():
    with Session(accessibility=True) as s:
        pictures = os.path.join(s.home, "Pictures")
        src, out = os.path.join(pictures, "src"), os.path.join(pictures, "out")
        make_pictures(src, COUNT, SIZE)
        os.makedirs(out)
        browser = open_convert_between(s, src, out)

        # The batch, built in the add-function dialog.
        s.press(s.wait_control(browser, name="\\+", role="push button"))
        dialog = s.wait_window(ADD_DIALOG, 60)
        add_function(s, dialog, "Set Alpha Channel", search="Set Alpha")
        s.wait_control(ADD_DIALOG, name="Alpha:", role="text", showing=False)
        add_function(s, dialog, "Change Format")
        # The format menu shows its choice, TIFF at first.
        s.choose_typed(s.wait_control(ADD_DIALOG, name="TIFF", role="combo box"), "PNG", "PNG")
        s.wait_control(ADD_DIALOG, name="PNG", role="combo box")
        ok = s.wait_control(ADD_DIALOG, name="OK", role="push button")
        s.press(ok)
        s.wait_no_window(ADD_DIALOG)

        expected = ["128", "PNG"]
        wait_until(lambda: all(e in description_cells(s, browser) for e in expected), 30,
                   "the descriptions in the batch list")
        use = s.wait_control(browser, name="Use Batch", role="check box")
        if not is_checked(use):
            s.press(use)
            wait_until(lambda: is_checked(s.control(browser, name="Use Batch", role="check box")), 10, "Use Batch on")

        # The batch saved, opened again and saved again is the same file.
        first, second = os.path.join(s.home, "first.odaction"), os.path.join(s.home, "second.odaction")
        batch_file(s, browser, 3, first, "^Save Batch$")
        wait_until(lambda: os.path.exists(first), 30, "the saved batch",
                   doomed=idle_before(s, lambda: os.path.exists(first), "the saved batch"))
        batch_file(s, browser, 1, first, "^Open Batch$")
        wait_until(lambda: all(e in description_cells(s, browser) for e in expected), 30,
                   "the reopened batch's descriptions")
        batch_file(s, browser, 3, second, "^Save Batch$")
        wait_until(lambda: os.path.exists(second), 30, "the batch saved again",
                   doomed=idle_before(s, lambda: os.path.exists(second), "the batch saved again"))
        assert filecmp.cmp(first, second, shallow=False), "the reopened batch was saved differently"

        # Convert: every JPEG becomes a PNG with alpha 128 everywhere.
        start_run(s, browser, lambda: converted(out) or s.windows("^Progress$"), timeout=120)
        wait_until(lambda: len(converted(out)) >= COUNT and not s.windows("^Progress$"), 1200,
                   "all %d outputs" % COUNT, interval=1.0,
                   doomed=idle_before(s, lambda: len(converted(out)) >= COUNT and not s.windows("^Progress$"),
                                      "all %d outputs" % COUNT))
        names = converted(out)
        assert names == ["img_%03d.png" % i for i in range(COUNT)], names[:5]
        for name in names:
            with Image.open(os.path.join(out, name)) as im:
                assert im.format == "PNG" and im.mode == "RGBA" and im.size == SIZE, (name, im.format, im.mode)
                assert im.getchannel("A").getextrema() == (128, 128), name
        print("%d PNGs of %dx%d with alpha 128" % (COUNT, SIZE[0], SIZE[1]))


if __name__ == "__main__":
    main(journey)
