"""File > Print Folder… with a folder chosen in the panel prints every page of its files as
one job into the PDF file typed in the real print panel: a three-page TIFF and a JPEG give
four pages, the last numbered 4 and named after the JPEG (checked with pdfinfo and
pdftotext), each page showing its picture whole, at its aspect ratio (rendered by
pdftoppm)."""

import os
import subprocess

from journey import Session, check_printed_picture, full_size, main, print_to_file, printed_page, require_tools


def journey():
    require_tools("pdfinfo", "pdftotext", "pdftoppm")
    from PIL import Image
    with Session(accessibility=True) as s:
        side = (2400, 1600) if full_size() else (90, 60)
        folder = os.path.join(s.work, "holiday")
        os.makedirs(folder)
        pages = [Image.new("RGB", side, c) for c in ("red", "green", "blue")]
        pages[0].save(os.path.join(folder, "a-three.tiff"), save_all=True, append_images=pages[1:])
        Image.new("RGB", side, "orange").save(os.path.join(folder, "b-harbour.jpg"))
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
        # Each page shows its own picture: the TIFF's three pages, then the JPEG.
        colours = [(255, 0, 0), (0, 128, 0), (0, 0, 255), (255, 165, 0)]
        for number, colour in enumerate(colours, 1):
            check_printed_picture(printed_page(s, target, number), colour, side[0] / side[1], "page %d" % number)


if __name__ == "__main__":
    main(journey)
