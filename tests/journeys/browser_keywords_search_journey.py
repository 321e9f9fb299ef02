"""The keywords palette's search: with a folder of photos shown in the browser, selecting
the "Holidays" group of the palette and pressing Search lists, as "Items Found", exactly
the photos below the folder whose IPTC keywords name Summer or Winter (compared with the
files ExifTool picks with -if); the found files are read back by selecting them all and
copying them (xclip reads the clipboard's URI list). Deleting one of the found files
takes it out of the list by itself."""

import os
import subprocess

from PIL import Image
from urllib.parse import unquote, urlparse

from journey import Session, extents, full_size, is_enabled, main, require_tools, wait_until


def clipboard_paths(s):
    listed = s.run(["xclip", "-o", "-selection", "clipboard", "-t", "text/uri-list"], check=False)
    return sorted(unquote(urlparse(line.strip()).path) for line in listed.splitlines()
                  if line.strip() and not line.startswith("#"))


def journey():
    require_tools("exiftool", "xclip")
    count = 60 if full_size() else 12
    with Session(accessibility=True) as s:
        folder = os.path.join(s.work, "trip")
        os.makedirs(os.path.join(folder, "day two"))
        tags = {3: "Summer", 7: "Sea;Summer", 10: "Winter"}
        for i in range(count):
            sub = "day two" if i % 2 else ""
            name = os.path.join(folder, sub, "T%03d.jpg" % i)
            Image.new("RGB", (160, 120), (40, 90 + (i * 7) % 150, 160)).save(name, quality=85)
            keywords = tags.get(i, "Sea" if i % 5 == 0 else None)
            if keywords:
                subprocess.run(["exiftool", "-q", "-overwrite_original", "-sep", ";",
                                "-IPTC:Keywords=" + keywords, name], check=True)
        picked = subprocess.run(["exiftool", "-r", "-q", "-if", "$Keywords=~/\\b(summer|winter)\\b/i",
                                 "-p", "$Directory/$FileName", folder], capture_output=True, text=True).stdout
        expected = sorted(line.strip() for line in picked.splitlines() if line.strip())
        assert len(expected) == 3, expected

        app = s.launch("-browser", folder)
        browser = s.wait_window("^trip$")
        _, _, w, h = s.geometry(browser)
        s.menu(browser, "Metadata", "Keywords Palette")
        palette = r"^Keywords \(17\)$"
        s.wait_window(palette)
        holidays = s.wait_control(palette, name="Holidays")
        x, y, cw, ch = extents(holidays)
        s.click(x + cw // 2, y + ch // 2)  # the row's name, not its checkbox
        search = s.wait_control(palette, name="Search", role="push button")
        wait_until(lambda: is_enabled(search), 30, "the Search button to be enabled")
        s.press(search)
        s.wait_title(browser, "^Items Found$", 60)

        def found_copied(wanted):
            def check():
                s.click(w // 2, h // 2, window=browser, keys_follow=True)  # the icon view takes the keys
                s.key(browser, "ctrl+a", "ctrl+c")
                return clipboard_paths(s) == wanted
            return check
        wait_until(found_copied(expected), 60, "the found files on the clipboard", interval=1.0)

        # A found file deleted by another program leaves the list.
        os.remove(expected[0])
        wait_until(found_copied(expected[1:]), 30, "the deleted file to leave the list", interval=1.0)
        s.key(browser, "ctrl+q")
        assert s.wait_exit(app, 60) == 0


if __name__ == "__main__":
    main(journey)
