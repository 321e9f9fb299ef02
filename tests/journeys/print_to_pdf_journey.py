"""The image window's File > Print… answered in the real print panel with "Print to File
(PDF)" writes the picture to the PDF file the user typed: one page, with the file name and
the page number on it (checked with pdfinfo and pdftotext)."""

import os
import subprocess

from journey import Session, full_size, main, require_tools, wait_until


def journey():
    require_tools("pdfinfo", "pdftotext")
    from PIL import Image
    with Session(accessibility=True) as s:
        side = (3000, 2000) if full_size() else (120, 80)
        source = os.path.join(s.work, "lighthouse.png")
        Image.new("RGB", side, (30, 90, 160)).save(source)
        s.launch(source)
        win = s.wait_window("lighthouse.png")
        s.menu(win, "File", "Print…")
        panel = s.wait_window("^Print$")
        target = os.path.join(s.work, "printed.pdf")
        field = s.wait_control("^Print$", role="text", index=0)
        s.press(field)
        s.key(panel, "ctrl+a")
        s.type(panel, target)
        s.press(s.wait_control("^Print$", name="Print", role="push button"))
        wait_until(lambda: os.path.exists(target) and os.path.getsize(target) > 0 and not s.windows("^Print$"), 120,
                   "printed.pdf")
        info = subprocess.run(["pdfinfo", target], capture_output=True, text=True, check=True).stdout
        assert "Pages:           1" in info, info
        text = subprocess.run(["pdftotext", "-layout", target, "-"], capture_output=True, text=True, check=True).stdout
        assert "lighthouse.png" in text and "Page 1" in text, text
        # Nothing is left beside the PDF: it was written in one piece.
        assert sorted(os.listdir(s.work)) == ["lighthouse.png", "printed.pdf"], os.listdir(s.work)


if __name__ == "__main__":
    main(journey)
