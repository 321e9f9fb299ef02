"""A keyword search over photos whose keywords ExifTool wrote to IPTC, to XMP, or to both
in turn (XMP dc:subject "mountain, snow", then "zebrafish" added to the IPTC Keywords
alone, as `exiftool -P "-IPTC:Keywords+=zebrafish"` leaves a file): typing "zebrafish"
into the browser's toolbar search lists as "Items Found" exactly the photos ExifTool
picks by either place's keywords, and "snow" those whose XMP holds it (the ones with
IPTC keywords of their own too) and the ones whose IPTC holds "snowfall". A found photo
deleted meanwhile leaves the count ("N-1 found")."""

import os
import subprocess

from PIL import Image

from browser_search_criteria_journey import clipboard_paths, exiftool_picks
from journey import Session, extents, full_size, main, require_tools, text, wait_until


def journey():
    require_tools("exiftool", "xclip")
    count = 120 if full_size() else 18
    with Session(accessibility=True) as s:
        folder = os.path.join(s.work, "zoo")
        os.makedirs(folder)
        args = os.path.join(s.work, "keywords.args")
        with open(args, "w") as f:
            for i in range(count):
                name = os.path.join(folder, "Z%04d.jpg" % i)
                Image.new("RGB", (160, 120), (40, 90 + (i * 7) % 150, 160)).save(name, quality=85)
                steps = {0: [["-XMP-dc:Subject=mountain", "-XMP-dc:Subject=snow"], ["-IPTC:Keywords+=zebrafish"]],
                         1: [["-IPTC:Keywords=zebrafish"]],
                         2: [["-XMP-dc:Subject=zebrafish"]],
                         3: [["-XMP-dc:Subject=mountain", "-XMP-dc:Subject=snow"]],
                         4: [["-IPTC:Keywords=snowfall"]]}.get(i % 6, [])
                for step in steps:
                    f.write("\n".join(step + ["-P", "-overwrite_original", name, "-execute"]) + "\n")
        subprocess.run(["exiftool", "-q", "-q", "-@", args], check=True, timeout=900, stdout=subprocess.DEVNULL)

        s.launch("-browser", folder)
        browser = s.wait_window("^zoo$")
        _, _, w, h = s.geometry(browser)

        def search(term):
            # The search finds keywords that begin with the word. ExifTool's -if fails on a
            # missing tag, so each place is asked alone.
            wanted = sorted(set(exiftool_picks(folder, r"$Keywords=~/\b%s/i" % term)) |
                            set(exiftool_picks(folder, r"$Subject=~/\b%s/i" % term)))
            assert wanted, term
            field = s.wait_control(browser, name="Search", role="text")
            x, y, fw, fh = extents(field)
            s.activate(browser)
            s.click(x + fw // 2, y + fh // 2, keys_follow=True)
            s.key(browser, "ctrl+a")
            s.type(browser, term)
            s.wait_title(browser, "^Items Found$", 60)
            status = s.wait_control(browser, name="%d found" % len(wanted), role="label", timeout=120)
            assert text(status) == "%d found" % len(wanted), text(status)

            def copied():
                s.click(w // 2, h // 2, window=browser, keys_follow=True)  # the icon view takes the keys
                s.key(browser, "ctrl+a", "ctrl+c")
                return clipboard_paths(s) == wanted
            wait_until(copied, 60, "the photos with %s on the clipboard" % term, interval=1.0)
            return wanted

        both = search("zebrafish")
        # The photos with IPTC keywords alone, with XMP alone and with both.
        assert len(both) == 3 * len(range(0, count, 6)), both
        # A found photo deleted by another program leaves the list and the count.
        os.remove(both[0])
        s.wait_control(browser, name="%d found" % (len(both) - 1), role="label", timeout=30)
        search("snow")


if __name__ == "__main__":
    main(journey)
