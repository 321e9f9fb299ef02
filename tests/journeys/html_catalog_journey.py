"""An HTML catalogue from the browser, as a user makes one of a folder of camera JPEGs:
File > Catalog > HTML Catalog..., its options confirmed, the folder panel "Select a
Folder : Destination Catalog" answered with an empty folder, and the run on the
progress listener. The folder then
holds one index page per twelve photos (the default 3 x 4 table) named "catalog.html",
"catalog2.html", ..., a thumbnail per photo that Pillow finds within the 64 x 52 box,
and every page passes xmllint with each href and src naming a file on disk."""

import math
import os
import re
import subprocess
import urllib.parse
from html.parser import HTMLParser

from PIL import Image

import photos
from journey import Session, fill_folder_panel, full_size, main, require_tools, wait_until

PANEL = "^Select a Folder : Destination Catalog$"


class Links(HTMLParser):
    def __init__(self):
        super().__init__()
        self.links = []

    def handle_starttag(self, tag, attrs):
        self.links += [v for k, v in attrs if k in ("href", "src") and v]


def check_pages(root):
    """Every page valid for xmllint, every link resolved on disk and inside the catalogue
    (file URLs on disk)."""
    root = os.path.realpath(root)
    checked = 0
    for folder, _, files in os.walk(root):
        for name in files:
            if not name.endswith(".html"):
                continue
            path = os.path.join(folder, name)
            lint = subprocess.run(["xmllint", "--html", "--noout", path], capture_output=True, text=True)
            assert lint.returncode == 0 and not lint.stderr.strip(), "xmllint %s: %s" % (name, lint.stderr)
            parser = Links()
            with open(path, "rb") as f:
                parser.feed(f.read().decode("utf-8"))
            for link in parser.links:
                checked += 1
                if link.startswith("file:///"):
                    target = urllib.parse.unquote(link[7:])
                else:
                    target = os.path.realpath(os.path.join(folder, urllib.parse.unquote(link)))
                    assert target.startswith(root + os.sep), "%s leaves the catalogue: %s" % (name, link)
                assert os.path.isfile(target), "%s links to a missing %s" % (name, link)
    assert checked, "no links in the catalogue"


def journey():
    require_tools("xmllint")
    count = 300 if full_size() else 14
    size = (1600, 1200) if full_size() else (640, 480)
    with Session(accessibility=True) as s:
        folder = os.path.join(s.home, "Pictures", "camera")
        names = photos.camera_folder(folder, count, size, distinct=6)
        target = os.path.join(s.home, "Catalogue")
        os.makedirs(target)

        app = s.launch("-browser", folder)
        browser = s.wait_window("^camera$")
        # Nothing selected: the shown folder is catalogued.
        s.menu(browser, "File", "Catalog", "HTML Catalog\u2026")
        # The catalogue's options come first; they are confirmed as they stand.
        options = s.wait_window("^HTML Catalog$")
        s.key(options, "Return")
        s.wait_no_window("^HTML Catalog$")
        panel = wait_until(lambda: s.windows(PANEL), 60, "the folder panel", interval=0.5)[0]
        fill_folder_panel(s, panel, PANEL, target)

        pages = math.ceil(count / 12)
        expected = ["catalog.html"] + ["catalog%s.html" % (("%02d" % k) if pages > 9 else str(k))
                                       for k in range(2, pages + 1)]

        def done():
            thumbs = os.path.join(target, "thumbnails")
            made = [n for n in os.listdir(thumbs) if not n.startswith(".")] if os.path.isdir(thumbs) else []
            return len(made) == count and all(os.path.isfile(os.path.join(target, p)) for p in expected)
        wait_until(done, 900 if full_size() else 300, "%d thumbnails and %d index pages" % (count, pages),
                   interval=1.0)
        index_pages = sorted(n for n in os.listdir(target) if re.fullmatch(r"catalog\d*\.html", n))
        assert index_pages == sorted(expected), "index pages: %s" % index_pages

        thumbs = os.path.join(target, "thumbnails")
        for name in os.listdir(thumbs):
            with Image.open(os.path.join(thumbs, name)) as im:
                assert im.size[0] <= 64 and im.size[1] <= 52, "%s is %s" % (name, im.size)
                # 4:3 photos in a 64 x 52 box: the width is the limit.
                assert im.size == (64, 48), "%s is %s" % (name, im.size)
        cells = 0
        for page in expected:
            with open(os.path.join(target, page), "rb") as f:
                cells += f.read().count(b"<td ")
        assert cells == len(names), "%d cells for %d photos" % (cells, len(names))
        check_pages(target)

        photos.quit_program(s, browser, app)


if __name__ == "__main__":
    main(journey)
