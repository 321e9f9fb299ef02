"""Searching the desktop search index from the browser's toolbar, as a user does: a
folder of a few hundred photos, some of whose captions ExifTool wrote with the word
"lighthouse" (also as the start of a longer word, and once inside another word, which
must not count). Typing "lighthouse" into the toolbar's search field opens the search
panel over it (without a field of its own) and lists as "Items Found" exactly the photos
whose captions have a word beginning with it, as `exiftool -if` selects them; the found
files are read back by selecting them all and copying them (xclip reads the clipboard's
URI list). ExifTool then gives one more photo such a caption, and typing the search
again finds it too: the index reads the changed file again."""

import os
import subprocess

from PIL import Image

from browser_search_criteria_journey import clipboard_paths, exiftool_picks
from journey import Session, extents, full_size, is_showing, main, require_tools, text, wait_until

CONDITION = r"$Caption-Abstract=~/\blighthouse/i"


def journey():
    require_tools("exiftool", "xclip")
    count = 300 if full_size() else 40
    with Session(accessibility=True) as s:
        folder = os.path.join(s.work, "coast")
        args = os.path.join(s.work, "captions.args")
        with open(args, "w") as f:
            for i in range(count):
                sub = os.path.join(folder, "day %d" % (i % 3))
                os.makedirs(sub, exist_ok=True)
                name = os.path.join(sub, "DSC%04d.jpg" % i)
                Image.new("RGB", (160, 120), (40, 90 + (i * 7) % 150, 160)).save(name, quality=85)
                caption = {0: "The lighthouse at dusk", 1: "Harbour walk", 2: "Lighthouses of the north",
                           3: "Dunes", 4: "Mylighthouse cafe"}[i % 5] if i % 4 == 0 else "Boats %d" % i
                f.write("-IPTC:Caption-Abstract=%s\n-overwrite_original\n%s\n-execute\n" % (caption, name))
        subprocess.run(["exiftool", "-q", "-q", "-@", args], check=True, timeout=900, stdout=subprocess.DEVNULL)
        expected = exiftool_picks(folder, CONDITION)
        assert expected and len(expected) < count // 4, expected

        s.launch("-browser", folder)
        browser = s.wait_window("^coast$")
        _, _, w, h = s.geometry(browser)

        def search(term, wanted):
            field = s.wait_control(browser, name="Search", role="text")
            x, y, fw, fh = extents(field)
            s.activate(browser)
            s.click(x + fw // 2, y + fh // 2, keys_follow=True)
            s.key(browser, "ctrl+a")
            s.type(browser, term)
            s.wait_title(browser, "^Items Found$", 60)
            status = s.wait_control(browser, name="%d found" % len(wanted), role="label", timeout=120)
            assert text(status) == "%d found" % len(wanted), text(status)
            # The panel searches the toolbar field's text; its own field stays hidden.
            assert not any(is_showing(c) for c in s.controls(browser, name="Search Text", role="text"))

            def copied():
                s.click(w // 2, h // 2, window=browser, keys_follow=True)  # the icon view takes the keys
                s.key(browser, "ctrl+a", "ctrl+c")
                return clipboard_paths(s) == wanted
            wait_until(copied, 60, "the found files on the clipboard", interval=1.0)

        search("lighthouse", expected)

        # A caption changed since: the repeat search reads that file again.
        changed = next(p for p in (os.path.join(folder, "day %d" % (i % 3), "DSC%04d.jpg" % i) for i in range(count))
                       if p not in expected)
        subprocess.run(["exiftool", "-q", "-q", "-overwrite_original", "-IPTC:Caption-Abstract=Lighthouse keeper",
                        changed], check=True, timeout=60)
        again = exiftool_picks(folder, CONDITION)
        assert again == sorted(expected + [changed]), again
        search("lighthouse", again)


if __name__ == "__main__":
    main(journey)
