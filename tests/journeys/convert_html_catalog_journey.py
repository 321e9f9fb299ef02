"""An HTML catalogue from the Convert and Modify window: source and destination chosen
in the folder panels, the action popup set to "HTML Catalog", every photo selected and
Convert pressed; in the catalogue's options ("HTML Catalog") the title "Harbour & dawn"
is typed on the Texts tab and the options are confirmed with Return. The destination
then holds ceil(photos / 12) index pages, each titled so (the "&" escaped), and one
thumbnail per photo within the 64 x 52 box (Pillow), and the pages pass xmllint with
every link resolved."""

import math
import os
import re

from PIL import Image

import photos
from convert_run_journey import choose_action, choose_folder, convert_until_window, open_convert_window
from html_catalog_journey import check_pages
from journey import Session, full_size, idle_before, main, wait_until
from rename_by_pattern_journey import fill


def journey():
    count = 120 if full_size() else 14
    with Session(accessibility=True) as s:
        pictures = os.path.join(s.home, "Pictures")
        src, out = os.path.join(pictures, "src"), os.path.join(pictures, "catalogue")
        photos.camera_folder(src, count, (1024, 768), distinct=4)
        os.makedirs(out)

        s.launch("-browser", src)
        browser = s.wait_front_window(".", min_width=800)
        open_convert_window(s, browser)
        choose_folder(s, browser, "From\u2026", src)
        choose_folder(s, browser, "To\u2026", out)

        choose_action(s, browser, "HTML Catalog", "HTML")
        dialog = convert_until_window(s, browser, "^HTML Catalog$", "the catalogue's options")
        s.press(s.wait_control(dialog, name="Texts", role="page tab"))
        fill(s, s.wait_control(dialog, name="Title:", role="text"), "Harbour & dawn")
        s.key(dialog, "Return")
        s.wait_no_window("^HTML Catalog$")

        pages = math.ceil(count / 12)
        thumbs = os.path.join(out, "thumbnails")
        def done():
            made = [n for n in os.listdir(thumbs) if not n.startswith(".")] if os.path.isdir(thumbs) else []
            index = [n for n in os.listdir(out) if re.fullmatch(r"catalog\d*\.html", n)]
            return len(made) == count and len(index) == pages
        wait_until(done, 600, "%d thumbnails and %d index pages" % (count, pages), interval=1.0,
                   doomed=idle_before(s, done, "%d thumbnails and %d index pages" % (count, pages)))
        for name in os.listdir(thumbs):
            with Image.open(os.path.join(thumbs, name)) as im:
                assert im.size[0] <= 64 and im.size[1] <= 52, "%s is %s" % (name, im.size)
        check_pages(out)
        for name in os.listdir(out):
            if re.fullmatch(r"catalog\d*\.html", name):
                with open(os.path.join(out, name), encoding="utf-8") as f:
                    page = f.read()
                assert "<title>Harbour &amp; dawn</title>" in page, "%s is titled %s" % (
                    name, re.findall(r"<title>.*?</title>", page))


if __name__ == "__main__":
    main(journey)
