"""Save As PDF with its Options…: the PDF dialog's JPEG writer at a quality of 40 makes a
PDF whose picture is stored as JPEG (DCT), as pdfimages lists it."""

import os
import re
import subprocess

from journey import Session, idle_before, main, open_save_options, require_tools, text, type_into, wait_until


def journey():
    from PIL import Image
    require_tools("pdfimages")
    with Session(accessibility=True) as s:
        picture = os.path.join(s.work, "gradient.png")
        im = Image.new("RGB", (300, 200))
        im.putdata([((x * 255) // 300, (y * 255) // 200, 90) for y in range(200) for x in range(300)])
        im.save(picture)
        s.launch(picture)
        win = s.wait_window(r"^gradient\.png")

        panel, dialog = open_save_options(s, win, "out.pdf", "^PDF.*", "^PDF$")
        s.choose_typed(s.wait_control(dialog, name="^Lossless \\(Flate\\)$", role="combo box"), "JPEG", "JPEG")
        s.wait_control(dialog, name="^JPEG$", role="combo box")
        quality = s.wait_control(dialog, role="spin button")
        type_into(s, dialog, quality, "40")
        wait_until(lambda: text(quality) == "40", 30, "the quality 40 (%r)" % text(quality))
        s.press(s.wait_control(dialog, name="^OK$", role="push button"))
        s.wait_no_window("^PDF$")

        # Return would press the focused Options… again: the panel's Save button saves.
        s.press(s.wait_control(panel, name="^Save$", role="push button"))
        target = os.path.join(s.work, "out.pdf")
        answered = set()

        def saved():
            if os.path.exists(target) and os.path.getsize(target) > 0 and not s.windows("^Save As$"):
                return True
            for w in s.app_windows():
                if w not in (win, panel) and w not in answered:
                    answered.add(w)
                    s.key(w, "Return")
            return False
        wait_until(saved, 60, "out.pdf to be saved",
                   doomed=idle_before(s, saved, "out.pdf to be saved"))

        def listing():
            return subprocess.run(["pdfimages", "-list", target], capture_output=True, text=True).stdout
        wait_until(lambda: re.search(r"^\s*1\s+\d+\s+image\s+300\s+200\s.*\bjpeg\b", listing(), re.M), 30,
                   "a JPEG picture of 300 x 200 in the PDF:\n%s" % listing())


if __name__ == "__main__":
    main(journey)
