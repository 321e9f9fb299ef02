"""The convert window's Use Batch box, off, with Invert in the batch list: Convert first asks
("You clicked on "Convert" but the "Use Batch" checkbox is not checked..."), and answering
Convert (the default button) writes outputs equal to a plain conversion (Pillow: the
pictures' own colours, not inverted). Pressed first with nothing selected, Convert converts
the list the window shows, the same way; then with every file selected."""
import os

from PIL import Image

from journey import Session, idle_before, is_checked, is_enabled, main, wait_until
from batch_alpha_format_journey import ADD_DIALOG
from batch_crop_text_gamma_journey import add_function
from convert_run_journey import converted, open_convert_between, select_and_convert

COLOUR = (200, 40, 60)
QUESTION = "(?s)You clicked on .Convert. but the .Use Batch. checkbox is not checked.*"


def journey():
    with Session(accessibility=True) as s:
        pictures = os.path.join(s.home, "Pictures")
        src, out = os.path.join(pictures, "src"), os.path.join(pictures, "out")
        os.makedirs(src)
        os.makedirs(out)
        for n in range(3):
            Image.new("RGB", (64, 48), COLOUR).save(os.path.join(src, "p%d.png" % n))
        browser = open_convert_between(s, src, out)

        s.press(s.wait_control(browser, name="\\+", role="push button"))
        dialog = s.wait_window(ADD_DIALOG, 60)
        add_function(s, dialog, "Invert")
        s.press(s.wait_control(ADD_DIALOG, name="OK", role="push button"))
        s.wait_no_window(ADD_DIALOG)

        use = s.wait_control(browser, name="Use Batch", role="check box")
        if is_checked(use):
            s.press(use)
        wait_until(lambda: not is_checked(s.control(browser, name="Use Batch", role="check box")), 10, "Use Batch off")

        for selecting in (False, True):
            if selecting:
                select_and_convert(s, browser)
            else:
                convert = s.wait_control(browser, name="Convert", role="push button", timeout=60)
                wait_until(lambda: is_enabled(convert), 30, "Convert to be enabled")
                s.press(convert)
            s.key(s.wait_control(None, name=QUESTION, role="label", timeout=60), "Return")
            awaited = "three outputs (%s)" % ("all selected" if selecting else "nothing selected")
            written = wait_until(lambda: (lambda w: w if len(w) == 3 else None)(converted(out)), 120, awaited,
                                 doomed=idle_before(s, lambda: len(converted(out)) == 3, awaited))
            for name in written:
                with Image.open(os.path.join(out, name)) as im:
                    got = im.convert("RGB").getpixel((32, 24))
                    assert all(abs(a - b) <= 8 for a, b in zip(got, COLOUR)), "%s is not a plain conversion: %s" % (
                        name, got)
                os.remove(os.path.join(out, name))


if __name__ == "__main__":
    main(journey)
