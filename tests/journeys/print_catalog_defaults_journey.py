"""The browser's File > Catalog > Print Catalog… with the layout preferences as they come (a
2 x 3 grid, smart orientation), file names as captions and "&folder - &page" in the footer,
prints a folder of twenty camera pictures into the real print panel's PDF file: the paper
is turned to landscape for the landscape pictures, and every page rendered by pdftoppm
shows its cells whole on the paper (each picture's box of the picture's own proportions,
its yellow corner at the top left, inside the paper's edge), six on each full page;
pdftotext finds every file name and every page's footer."""

import os
import plistlib
import subprocess

from journey import Session, full_size, main, print_to_file, require_tools
from photos import camera_folder


def picture_boxes(page):
    """The boxes of the saturated (picture) pixels of a rendered page: runs of columns and
    rows that hold picture pixels, crossed; a box is kept when picture pixels fill it."""
    import numpy
    a = numpy.asarray(page.convert("RGB")).astype(numpy.int16)
    mask = (a.max(axis=2) - a.min(axis=2)) > 60

    def runs(counts):
        out, start = [], None
        for i, c in enumerate(list(counts) + [0]):
            if c and start is None:
                start = i
            elif not c and start is not None:
                out.append((start, i))
                start = None
        return out

    boxes = []
    for x0, x1 in runs(mask.any(axis=0)):
        for y0, y1 in runs(mask[:, x0:x1].any(axis=1)):
            if mask[y0:y1, x0:x1].mean() > 0.9:
                boxes.append((x0, y0, x1, y1))
    return boxes, a


def journey():
    require_tools("pdfinfo", "pdftotext", "pdftoppm")
    from PIL import Image
    with Session(accessibility=True) as s:
        size = (4000, 3000) if full_size() else (400, 300)
        folder = os.path.join(s.work, "Holiday")
        names = camera_folder(folder, 20, size, distinct=4)
        prefs = os.path.join(s.home, ".config", "Ordalith", "com.quenbright.ordalith9.plist")
        os.makedirs(os.path.dirname(prefs), exist_ok=True)
        with open(prefs, "wb") as f:
            # Caption item 0 is the file name.
            plistlib.dump({"ODPrintCatalogMetadataTags": [0], "ODPrintCatalogFooterLeft": ["&folder", "-", "&page"]}, f)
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

        subprocess.run(["pdftoppm", "-r", "50", "-png", target, os.path.join(s.work, "page")], check=True)
        for page, cells in ((1, 6), (2, 6), (3, 6), (4, 2)):
            rendered = Image.open(os.path.join(s.work, "page-%d.png" % page))
            w, h = rendered.size
            assert w > h, "page %d is not landscape: %dx%d" % (page, w, h)
            boxes, pixels = picture_boxes(rendered)
            assert len(boxes) == cells, "page %d: %d picture boxes, not %d: %s" % (page, len(boxes), cells, boxes)
            for x0, y0, x1, y1 in boxes:
                bw, bh = x1 - x0, y1 - y0
                assert x0 > 2 and y0 > 2 and x1 < w - 2 and y1 < h - 2, "page %d: box %s at the paper's edge" % (
                    page, (x0, y0, x1, y1))
                assert abs(bw / bh - size[0] / size[1]) < 0.06, "page %d: box %s is not the picture's shape" % (
                    page, (x0, y0, x1, y1))
                corner = pixels[y0 + bh // 8, x0 + bw // 8]
                assert corner[0] > 180 and corner[1] > 170 and corner[2] < 100, "page %d: no yellow corner %s" % (
                    page, corner)
                bottom = pixels[y1 - 1 - bh // 8, x1 - 1 - bw // 8]
                assert bottom[0] > 150 and bottom[2] < 90, "page %d: no orange bottom %s" % (page, bottom)


if __name__ == "__main__":
    main(journey)
