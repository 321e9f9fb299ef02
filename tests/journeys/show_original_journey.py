#!/usr/bin/python3
"""File > Show Original on a symbolic link: the browser on a folder holding a photo and a
link to a photo of another folder, the link selected by a press, File > Show Original;
the browser then shows the folder the link leads to (its title, against the folder
os.path.realpath finds) with the link's target selected alone, among photos sorted
before and after it (the selection read as Edit > Copy puts it on the clipboard, by
xclip), and no picture window opens (the item shows the file, it does not open it)."""
import os
from urllib.parse import unquote, urlparse

import photos
from journey import Session, main, press_shown_entry, require_tools, shown_entries, wait_until

LINK = "harbour link.jpg"
TARGET = "harbour.jpg"


def copied(s, browser):
    """The files the browser's selection holds, as Edit > Copy puts them on the clipboard
    (read back by xclip)."""
    try:
        s.menu(browser, "Edit", "Copy")
    except RuntimeError:
        # Copy is offered only for a selection: the open menu closed, nothing selected.
        s.key(browser, "Escape", "Escape")
        return []
    listed = s.run(["xclip", "-o", "-selection", "clipboard", "-t", "text/uri-list"], check=False)
    return sorted(unquote(urlparse(line.strip()).path) for line in listed.splitlines()
                  if line.strip() and not line.startswith("#"))


def journey():
    require_tools("xclip")
    with Session(accessibility=True) as s:
        originals = os.path.join(s.home, "Pictures", "Originals")
        links = os.path.join(s.home, "Pictures", "Links")
        os.makedirs(originals)
        os.makedirs(links)
        # The target between two neighbours: neither the first nor the last of its folder.
        for seed, name in enumerate(("alpha.jpg", TARGET, "zulu.jpg")):
            photos.save_photo(os.path.join(originals, name), photos.marked_picture(160, 120, seed))
        photos.save_photo(os.path.join(links, "alpha.jpg"), photos.marked_picture(160, 120, 7))
        os.symlink(os.path.join("..", "Originals", TARGET), os.path.join(links, LINK))
        target = os.path.realpath(os.path.join(links, LINK))
        folder = os.path.basename(os.path.dirname(target))
        assert folder != os.path.basename(links)

        s.launch("-browser", links)
        browser = s.wait_front_window("^Links$", min_width=400)
        _, entries = shown_entries(s, browser, count=2, timeout=60)
        assert LINK in entries, sorted(entries)
        press_shown_entry(s, browser, LINK, count=2, timeout=60)
        link = os.path.join(links, LINK)
        wait_until(lambda: copied(s, browser) == [link], 30,
                   lambda: "the link selected (the selection holds %r)" % copied(s, browser))

        s.menu(browser, "File", "Show Original")
        wait_until(lambda: s.title(browser) == folder, 30,
                   lambda: "the browser on the link's folder %r (its title is %r)" % (folder, s.title(browser)))

        shown_entries(s, browser, count=3, timeout=30)
        wait_until(lambda: copied(s, browser) == [target], 30,
                   lambda: "the link's target %r selected alone (the selection holds %r)" % (target, copied(s, browser)))
        opened = [s.title(w) for w in s.app_windows() if w != browser and s.title(w) in (TARGET, LINK)]
        assert not opened, "Show Original opened a picture window: %r" % opened


if __name__ == "__main__":
    main(journey)
