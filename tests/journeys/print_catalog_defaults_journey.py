"""The browser's File > Catalog > Print Catalog… with the layout preferences as they come (a
2 x 3 grid, smart orientation, the file names as captions: no caption item was chosen) and
"&folder - &page" in the footer,
prints a folder of twenty camera pictures into the real print panel's PDF file: the paper
is turned to landscape for the landscape pictures, and every page rendered by pdftoppm
shows its cells whole on the paper, six on each full page: each picture's box inside the
paper's edge, of the picture's own proportions, its pixels the picture's (Pillow); pdftotext
finds every file name and every page's footer."""

import os
import plistlib
import subprocess

from journey import Session, full_size, main, print_to_file, require_tools
from pdfpages import check_box, picture_boxes, render_page
from photos import camera_folder, marked_picture


def journey():
    require_tools("pdfinfo", "pdftotext", "pdftoppm")
    with Session(accessibility=True) as s:
        size = (4000, 3000) if full_size() else (400, 300)
        folder = os.path.join(s.work, "Holiday")
        names = camera_folder(folder, 20, size, distinct=4)
        prefs = os.path.join(s.home, ".config", "Ordalith", "com.quenbright.ordalith9.plist")
        os.makedirs(os.path.dirname(prefs), exist_ok=True)
        with open(prefs, "wb") as f:
            # The captions as they come (none chosen yet: the file name).
            plistlib.dump({"ODPrintCatalogFooterLeft": ["&folder", "-", "&page"]}, f)
        s.launch("-browser", folder)
        browser = s.wait_window("^Holiday$")
        s.menu(browser, "File", "Catalog", "Print Catalog\u2026")
        target = os.path.join(s.work, "catalogue.pdf")
        print_to_file(s, target, timeout=600 if full_size() else 120)
        info = subprocess.run(["pdfinfo", target], capture_output=True, text=True, check=True).stdout
        assert "Pages:           4" in info, info
        text = subprocess.run(["pdftotext", "-layout", target, "-"], capture_output=True, text=True, check=True).stdout
        missing = [n for n in names if n not in text]
        assert not missing, "captions missing: %s\n%s" % (missing, text)
        for page in range(1, 5):
            assert "Holiday - Page %d" % page in text, text

        pictures = [marked_picture(size[0], size[1], seed) for seed in range(4)]
        for page, cells in ((1, 6), (2, 6), (3, 6), (4, 2)):
            rendered = render_page(target, page, s.work)
            w, h = rendered.size
            assert w > h, "page %d is not landscape: %dx%d" % (page, w, h)
            boxes = picture_boxes(rendered)
            assert len(boxes) == cells, "page %d: %d picture boxes, not %d: %s" % (page, len(boxes), cells, boxes)
            # The cells in reading order hold the files in name order (picture i % 4).
            boxes.sort(key=lambda b: (round(b[1] / 10), b[0]))
            for i, box in enumerate(boxes):
                index = (page - 1) * 6 + i
                check_box(rendered, box, pictures[index % 4], "page %d, %s" % (page, names[index]))


if __name__ == "__main__":
    main(journey)
