"""An HTML catalogue of a selection made into a folder that already holds pages of the
user's own named as the catalogue's picture pages ("images/1.html", "images/2.html"):
File > Catalog > HTML Catalog… over Ctrl+A in the browser, its options confirmed, the
folder panel "Select a Folder : Destination Catalog" answered with that folder. The
user's pages stay byte for byte (md5); the catalogue's own picture pages take free
names beside them, and every page passes xmllint with each href and src naming a file
on disk (the index page links the new picture pages, not the user's)."""

import hashlib
import os
import re
from html.parser import HTMLParser

import photos
from html_catalog_journey import check_pages
from journey import Session, fill_folder_panel, main, require_tools, wait_until

PANEL = "^Select a Folder : Destination Catalog$"
USER_PAGES = {"1.html": b"user page one\n", "2.html": b"user page two\n"}


def md5(data):
    return hashlib.md5(data).hexdigest()


class Links(HTMLParser):
    def __init__(self):
        super().__init__()
        self.links = []

    def handle_starttag(self, tag, attrs):
        self.links += [v for k, v in attrs if k == "href" and v]


def journey():
    require_tools("xmllint")
    with Session(accessibility=True) as s:
        folder = os.path.join(s.work, "trip")
        os.makedirs(folder)
        for k in range(3):
            photos.marked_picture(320, 240, k + 1).save(os.path.join(folder, "photo%d.jpg" % (k + 1)), quality=90)
        target = os.path.join(s.work, "Catalogue")
        images = os.path.join(target, "images")
        os.makedirs(images)
        for name, text in USER_PAGES.items():
            with open(os.path.join(images, name), "wb") as f:
                f.write(text)

        app = s.launch("-browser", folder)
        browser = s.wait_window("^trip$")
        # The catalogue's item sits in a submenu: an item of the top menus that wants a
        # selection tells that Ctrl+A took.
        photos.select_all_for(s, browser, "Image", "Insert Profile\u2026")
        s.menu(browser, "File", "Catalog", "HTML Catalog\u2026")
        options = s.wait_window("^HTML Catalog$")
        s.key(options, "Return")
        s.wait_no_window("^HTML Catalog$")
        panel = wait_until(lambda: s.windows(PANEL), 60, "the folder panel", interval=0.5,
                           doomed=lambda: "the program ended" if app.poll() is not None else None)[0]
        fill_folder_panel(s, panel, PANEL, target)

        def replaced():
            """Why the catalogue can no longer be right: a page of the user's was
            written over, or the program ended."""
            for name, text in USER_PAGES.items():
                with open(os.path.join(images, name), "rb") as f:
                    if md5(f.read()) != md5(text):
                        return "the user's images/%s was written over" % name
            return "the program ended" if app.poll() is not None else None

        def done():
            pages = [n for n in os.listdir(images) if n.endswith(".html") and n not in USER_PAGES]
            return len(pages) == 3 and os.path.isfile(os.path.join(target, "catalog.html"))
        wait_until(done, 300, "three picture pages and the index page", interval=1.0, doomed=replaced)
        assert replaced() is None, replaced()
        check_pages(target)

        # The index page's links to picture pages name the catalogue's new pages only.
        parser = Links()
        with open(os.path.join(target, "catalog.html"), "rb") as f:
            parser.feed(f.read().decode("utf-8"))
        linked = sorted(os.path.basename(link) for link in parser.links if re.fullmatch(r"images/.*\.html", link))
        made = sorted(n for n in os.listdir(images) if n.endswith(".html") and n not in USER_PAGES)
        assert linked == made, "the index links %s, the catalogue made %s" % (linked, made)

        photos.quit_program(s, browser, app)


if __name__ == "__main__":
    main(journey)
