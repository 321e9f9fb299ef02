"""A clipboard holding one picture in two forms, as a PDF (red) and as a TIFF (blue), set
by another program that offers both targets at once: File > New from Clipboard (Ctrl+Alt+N)
asks which form to import. The dialog opens on TIFF (the stored last type) with the
sizes of both forms beside them; PDF is clicked and OK pressed, and the new picture,
saved as PNG, is red (Pillow). Asked again, the dialog remembers PDF; with "Use this
choice until the program quits" ticked and OK, a third New from Clipboard imports the PDF
without asking."""

import os
import sys

from clipboard_exchange_journey import save_as
from journey import Session, StateCannotCome, is_checked, is_enabled, main, require_tools, wait_until

HELPER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "clipboard_source.py")


def new_windows(s, known):
    return [w for w in s.app_windows() if w not in known and s.title(w) not in ("", "Import from Clipboard")]


def journey():
    require_tools("xclip")
    from PIL import Image
    with Session(accessibility=True) as s:
        picture = os.path.join(s.work, "picture.png")
        Image.new("RGB", (40, 30), (255, 255, 255)).save(picture)
        pdf, tiff = os.path.join(s.work, "offered.pdf"), os.path.join(s.work, "offered.tif")
        Image.new("RGB", (60, 40), (220, 20, 20)).save(pdf, resolution=72)
        Image.new("RGB", (60, 40), (20, 20, 220)).save(tiff)
        s.launch(picture)
        win = s.wait_window(r"^picture\.png")

        s.spawn([sys.executable, HELPER, "application/pdf=" + pdf, "image/tiff=" + tiff])
        wait_until(lambda: all(t in s.run(["xclip", "-o", "-selection", "clipboard", "-t", "TARGETS"], check=False)
                               for t in ("application/pdf", "image/tiff")), 20, "the clipboard to offer PDF and TIFF")

        known = s.app_windows()
        s.key(win, "ctrl+alt+n")
        dialog = s.wait_window("^Import from Clipboard$")
        tiff_radio = s.wait_control(dialog, name="^TIFF$", role="radio button")
        pdf_radio = s.wait_control(dialog, name="^PDF$", role="radio button")
        wait_until(lambda: is_checked(tiff_radio), 10, "TIFF to be chosen first")
        assert not is_enabled(s.control(dialog, name="^PNG$", role="radio button")), "PNG is offered without data"
        sizes = s.controls(dialog, role="label", name=r"\d[\d.,]* ?\w*")
        assert len(sizes) == 2, "the size labels are %s, not one each for PDF and TIFF" % [c.get_name() for c in sizes]
        s.press(pdf_radio)
        wait_until(lambda: is_checked(pdf_radio) and not is_checked(tiff_radio), 10, "PDF to be chosen")
        s.press(s.wait_control(dialog, name="^OK$", role="push button"))
        s.wait_no_window("^Import from Clipboard$")
        wait_until(lambda: new_windows(s, known), 60, "the picture from the clipboard")
        new = new_windows(s, known)[0]
        saved = os.path.join(s.work, "from-clipboard.png")
        save_as(s, new, saved)
        with Image.open(saved) as im:
            r, g, b = im.convert("RGB").resize((1, 1)).getpixel((0, 0))
            assert r > 150 and b < 100, "the new picture is not the PDF's red: %s" % ((r, g, b),)

        # Asked again: PDF is remembered; ticked and confirmed, it sticks for the run.
        known = s.app_windows()
        s.key(win, "ctrl+alt+n")
        dialog = s.wait_window("^Import from Clipboard$")
        pdf_radio = s.wait_control(dialog, name="^PDF$", role="radio button")
        wait_until(lambda: is_checked(pdf_radio), 10, "PDF to be chosen as the last type")
        # Seen ticked before OK: a lost click let the dialog ask again.
        s.set_checked(s.wait_control(dialog, name=".*until the program quits", role="check box"),
                      "\"Use this choice until the program quits\"")
        s.press(s.wait_control(dialog, name="^OK$", role="push button"))
        s.wait_no_window("^Import from Clipboard$")
        wait_until(lambda: new_windows(s, known), 60, "the second picture from the clipboard")

        known = s.app_windows()
        s.key(win, "ctrl+alt+n")

        def third():
            if s.windows("^Import from Clipboard$"):
                raise StateCannotCome("the dialog asked although the choice sticks")
            return new_windows(s, known)
        wait_until(third, 60, "the third picture from the clipboard")


if __name__ == "__main__":
    main(journey)
