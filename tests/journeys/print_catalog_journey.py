"""The browser's File > Catalog > Print Catalog… with nothing selected prints the shown folder as a
catalogue through the real print panel: seven pictures in the default 2 x 3 grid give two
pages (pdfinfo), the footer lists "&folder", "-", "&page" kept in the preferences print
"Trip - Page 2" on the second page (pdftotext), and the first picture lies at its cell's
place on the page (pdftoppm and Pillow). With two pictures selected only those two are
printed (pdfimages)."""

import os
import plistlib
import subprocess

import photos
from journey import Session, full_size, main, picture_on_page, print_to_file, printed_page, require_tools


def journey():
    require_tools("pdfinfo", "pdftotext", "pdftoppm", "pdfimages")
    from PIL import Image
    with Session(accessibility=True) as s:
        side = (3000, 2000) if full_size() else (90, 60)
        folder = os.path.join(s.work, "Trip")
        os.makedirs(folder)
        for i in range(7):
            Image.new("RGB", side, (255, 0, 0)).save(os.path.join(folder, "p%d.jpg" % i), quality=92)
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
        # The second page holds the seventh picture, in its first cell.
        second_page = printed_page(s, target, 2)
        found = picture_on_page(second_page, (255, 0, 0), 60)
        assert found and found[0][0] < second_page.width // 2 and found[0][1] < second_page.height // 2, \
            "the second page shows no picture in its first cell: %s" % (found,)

        # Two pictures selected: the catalogue holds only those.
        s.activate(browser)
        photos.click_first_thumbnail(s, browser, 7)
        s.key(browser, "shift+Right")
        s.menu(browser, "File", "Catalog", "Print Catalog\u2026")
        chosen = os.path.join(s.work, "selection.pdf")
        print_to_file(s, chosen)
        info = subprocess.run(["pdfinfo", chosen], capture_output=True, text=True, check=True).stdout
        assert "Pages:           1" in info, info
        images = subprocess.run(["pdfimages", "-list", chosen], capture_output=True, text=True, check=True).stdout
        assert len(images.strip().splitlines()) - 2 == 2, images


if __name__ == "__main__":
    main(journey)
