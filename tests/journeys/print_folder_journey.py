"""File > Print Folder… with a folder chosen in the panel prints every page of its files as
one job into the PDF file typed in the real print panel: a three-page TIFF and a JPEG give
four pages, the last numbered 4 and named after the JPEG (checked with pdfinfo and
pdftotext); each page rendered by pdftoppm shows its own picture whole inside the paper's
edge, in the files' order (Pillow)."""

import os
import subprocess

from journey import Session, full_size, main, print_to_file, require_tools
from pdfpages import check_box, picture_boxes, render_page
from photos import marked_picture


def journey():
    require_tools("pdfinfo", "pdftotext", "pdftoppm")
    from PIL import Image
    with Session(accessibility=True) as s:
        side = (2400, 1600) if full_size() else (90, 60)
        folder = os.path.join(s.work, "holiday")
        os.makedirs(folder)
        pages = [Image.new("RGB", side, c) for c in ("red", "green", "blue")]
        pages[0].save(os.path.join(folder, "a-three.tiff"), save_all=True, append_images=pages[1:])
        harbour = marked_picture(side[0], side[1], 5)
        harbour.save(os.path.join(folder, "b-harbour.jpg"), quality=92)
        opened = os.path.join(s.work, "opened.png")
        Image.new("RGB", (64, 48), "grey").save(opened)
        s.launch(opened)
        win = s.wait_window("opened.png")
        s.menu(win, "File", "Print Folder…")
        chooser = s.wait_window("^Print Folder$")
        s.key(chooser, "ctrl+a")
        s.type(chooser, folder)
        s.key(chooser, "Return")
        target = os.path.join(s.work, "folder.pdf")
        print_to_file(s, target)
        info = subprocess.run(["pdfinfo", target], capture_output=True, text=True, check=True).stdout
        assert "Pages:           4" in info, info
        last = subprocess.run(["pdftotext", "-layout", "-f", "4", "-l", "4", target, "-"], capture_output=True,
                              text=True, check=True).stdout
        assert "Page 4" in last and "b-harbour.jpg" in last, last
        for number, picture in enumerate(pages + [harbour], start=1):
            page = render_page(target, number, s.dir)
            boxes = picture_boxes(page)
            assert len(boxes) == 1, "page %d: picture boxes %s" % (number, boxes)
            check_box(page, boxes[0], picture, "page %d" % number)


if __name__ == "__main__":
    main(journey)
