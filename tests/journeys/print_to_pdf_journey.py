"""The image window's File > Print… answered in the real print panel with "Print to File
(PDF)" writes the picture to the PDF file the user typed: one page, with the file name and
the page number on it (checked with pdfinfo and pdftotext), showing the whole picture at
its aspect ratio (the page rendered by pdftoppm)."""

import os
import subprocess

from journey import Session, check_printed_picture, full_size, main, print_to_file, printed_page, require_tools


def journey():
    require_tools("pdfinfo", "pdftotext", "pdftoppm")
    from PIL import Image
    with Session(accessibility=True) as s:
        side = (3000, 2000) if full_size() else (120, 80)
        source = os.path.join(s.work, "lighthouse.png")
        Image.new("RGB", side, (30, 90, 160)).save(source)
        s.launch(source)
        win = s.wait_window("lighthouse.png")
        s.menu(win, "File", "Print…")
        target = os.path.join(s.work, "printed.pdf")
        print_to_file(s, target)
        info = subprocess.run(["pdfinfo", target], capture_output=True, text=True, check=True).stdout
        assert "Pages:           1" in info, info
        text = subprocess.run(["pdftotext", "-layout", target, "-"], capture_output=True, text=True, check=True).stdout
        assert "lighthouse.png" in text and "Page 1" in text, text
        box = check_printed_picture(printed_page(s, target, 1), (30, 90, 160), side[0] / side[1], "the printed page")
        print("the picture lies at %s on the page" % (box,))
        # Nothing is left beside the PDF: it was written in one piece.
        assert sorted(os.listdir(s.work)) == ["lighthouse.png", "printed.pdf"], os.listdir(s.work)


if __name__ == "__main__":
    main(journey)
