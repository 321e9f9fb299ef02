"""The browser's File > Catalog > Print Catalog… with nothing selected prints the shown folder as a
catalogue through the real print panel: seven pictures in the default 2 x 3 grid give two
pages (pdfinfo), the footer lists "&folder", "-", "&page" kept in the preferences print
"Trip - Page 2" on the second page (pdftotext), and the pages rendered by pdftoppm show six
pictures and one, each whole and of its own proportions, the first at its cell's place
(Pillow). With two pictures selected only those two are printed (pdfimages, and two
pictures on the rendered page). That second print sets its header in the print panel
itself: its options' "Catalog General" page, "Header and Footer…", the "folder" placeholder
double-clicked into the header's right slot; the page then shows "Trip" in its top right
corner, nowhere else at its top, beside the footer kept from the preferences."""

import os
import plistlib
import subprocess

from journey import (Session, extents, full_size, main, press_shown_entry, print_to_file, require_tools,
                     wait_until)
from pdfpages import check_box, picture_boxes, render_page


PAGE_WIDTH = 612  # Letter, in points


def header_right_folder(s):
    """In the print panel: the options' "Catalog General" page, its "Header and Footer…"
    dialog, the "folder" placeholder double-clicked into the header's right slot, OK."""
    s.wait_window("^Print$")
    s.press(s.wait_control("^Print$", name="Options >>", role="push button"))
    s.press(s.wait_control("^Print$", name="Catalog General", role="page tab"))
    s.press(s.wait_control("^Print$", name="Header and Footer\u2026", role="push button"))
    dialog = s.wait_window("^Header and Footer$", 30)
    slot = s.wait_control(dialog, name="Header: 2", role="list")
    s.press(slot)
    # The palette's item and the footer slot's own (the preferences' "&folder - &page").
    placed = lambda: len(s.controls(dialog, name="folder", role="list item"))
    before = placed()
    # The palette lies below the slots: its item is the lowest of them.
    x, y, w, h = max((extents(c) for c in s.controls(dialog, name="folder", role="list item")), key=lambda e: e[1])
    s.click(x + w // 2, y + h // 2)
    s.run(["xdotool", "click", "--repeat", "2", "--delay", "80", "1"])
    wait_until(lambda: placed() > before, 10,
               lambda: "the double-clicked placeholder in a slot (%d folder items, as before)" % placed())
    s.press(s.wait_control(dialog, name="OK", role="push button"))
    s.wait_no_window("^Header and Footer$", 10)


def top_text(pdf, left, width):
    """What pdftotext reads in the first page's top 40 points from left over width."""
    return subprocess.run(["pdftotext", "-f", "1", "-l", "1", "-x", str(left), "-y", "0", "-W", str(width), "-H",
                           "40", pdf, "-"], capture_output=True, text=True, check=True).stdout.split()


def journey():
    require_tools("pdfinfo", "pdftotext", "pdftoppm", "pdfimages")
    from PIL import Image
    with Session(accessibility=True) as s:
        side = (3000, 2000) if full_size() else (90, 60)
        folder = os.path.join(s.work, "Trip")
        os.makedirs(folder)
        picture = Image.new("RGB", side, (255, 0, 0))
        for i in range(7):
            picture.save(os.path.join(folder, "p%d.jpg" % i), quality=92)
        prefs = os.path.join(s.home, ".config", "Ordalith", "com.quenbright.ordalith9.plist")
        os.makedirs(os.path.dirname(prefs), exist_ok=True)
        with open(prefs, "wb") as f:
            plistlib.dump({"ODPrintCatalogFooterLeft": ["&folder", "-", "&page"], "ODPrintCatalogUseMetaData": False,
                           "ODPrintImageUseSmartPrintOrientation": False}, f)
        s.launch("-browser", folder)
        browser = s.wait_window("^Trip$")
        s.menu(browser, "File", "Catalog", "Print Catalog\u2026")
        target = os.path.join(s.work, "catalogue.pdf")
        print_to_file(s, target)
        info = subprocess.run(["pdfinfo", target], capture_output=True, text=True, check=True).stdout
        assert "Pages:           2" in info, info
        second = subprocess.run(["pdftotext", "-layout", "-f", "2", "-l", "2", target, "-"], capture_output=True,
                                text=True, check=True).stdout
        assert "Trip - Page 2" in second, second
        subprocess.run(["pdftoppm", "-r", "72", "-f", "1", "-l", "1", "-png", target, os.path.join(s.work, "page")],
                       check=True)
        page = Image.open(os.path.join(s.work, "page-1.png")).convert("RGB")
        w, h = page.size
        red = [(x, y) for y in range(h // 2) for x in range(w // 2)
               if page.getpixel((x, y))[0] > 200 and page.getpixel((x, y))[1] < 60]
        assert red, "no picture in the page's top left quarter"
        x0, y0 = min(p[0] for p in red), min(p[1] for p in red)
        x1 = max(p[0] for p in red if p[1] == y0) + 1
        # Letter paper, half-inch margins: the cell starts 12 points inside the page
        # rectangle and spans half its width less the spacing.
        cell = (612 - 72 - 4) / 2 - 20
        assert abs(x0 - (36 + 12)) <= 1.5 and abs(x1 - (36 + 12 + cell)) <= 1.5, (x0, x1, cell)
        assert y0 >= 36 + 12 - 1.5, y0
        for number, cells in ((1, 6), (2, 1)):
            rendered = render_page(target, number, s.work)
            boxes = picture_boxes(rendered)
            assert len(boxes) == cells, "page %d: picture boxes %s" % (number, boxes)
            for box in boxes:
                check_box(rendered, box, picture, "page %d" % number)

        # Two pictures selected: the catalogue holds only those.
        s.activate(browser)
        press_shown_entry(s, browser, "p0.jpg", count=7, keys_follow=True)
        s.key(browser, "shift+Right")
        s.menu(browser, "File", "Catalog", "Print Catalog\u2026")
        chosen = os.path.join(s.work, "selection.pdf")
        header_right_folder(s)
        print_to_file(s, chosen)
        half = PAGE_WIDTH // 2
        right, left = top_text(chosen, half, half), top_text(chosen, 0, half)
        assert right == ["Trip"] and not left, \
            "the page's top reads %s on the left and %s on the right, not the folder on the right" % (left, right)
        footer = subprocess.run(["pdftotext", "-layout", chosen, "-"], capture_output=True, text=True,
                                check=True).stdout
        assert "Trip - Page 1" in footer, footer
        info = subprocess.run(["pdfinfo", chosen], capture_output=True, text=True, check=True).stdout
        assert "Pages:           1" in info, info
        images = subprocess.run(["pdfimages", "-list", chosen], capture_output=True, text=True, check=True).stdout
        assert len(images.strip().splitlines()) - 2 == 2, images
        rendered = render_page(chosen, 1, s.work)
        boxes = picture_boxes(rendered)
        assert len(boxes) == 2, "picture boxes of the selection: %s" % boxes
        for box in boxes:
            check_box(rendered, box, picture, "the selection's page")


if __name__ == "__main__":
    main(journey)
