"""The image window's File > Print… answered in the real print panel with "Print to File
(PDF)" writes the picture to the PDF file the user typed: one page, with the file name and
the page number on it (checked with pdfinfo and pdftotext), and the page rendered by
pdftoppm shows the picture whole inside the paper's edge, upright and of its own
proportions (Pillow)."""

import os
import subprocess

from journey import Session, full_size, main, print_to_file, require_tools
from pdfpages import check_box, picture_boxes, render_page
from photos import marked_picture


def journey():
    require_tools("pdfinfo", "pdftotext", "pdftoppm")
    with Session(accessibility=True) as s:
        side = (3000, 2000) if full_size() else (120, 80)
        source = os.path.join(s.work, "lighthouse.png")
        picture = marked_picture(side[0], side[1], 3)
        picture.save(source)
        s.launch(source)
        win = s.wait_window("lighthouse.png")
        s.menu(win, "File", "Print…")
        target = os.path.join(s.work, "printed.pdf")
        print_to_file(s, target)
        info = subprocess.run(["pdfinfo", target], capture_output=True, text=True, check=True).stdout
        assert "Pages:           1" in info, info
        text = subprocess.run(["pdftotext", "-layout", target, "-"], capture_output=True, text=True, check=True).stdout
        assert "lighthouse.png" in text and "Page 1" in text, text
        page = render_page(target, 1, s.dir)
        boxes = picture_boxes(page)
        assert len(boxes) == 1, "picture boxes on the page: %s" % boxes
        check_box(page, boxes[0], picture, "the printed page")
        # Nothing is left beside the PDF: it was written in one piece.
        assert sorted(os.listdir(s.work)) == ["lighthouse.png", "printed.pdf"], os.listdir(s.work)


if __name__ == "__main__":
    main(journey)
