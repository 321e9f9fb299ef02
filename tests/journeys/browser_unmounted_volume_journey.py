"""A volume unmounted while the browser shows it: a tmpfs mounted at "card" holds 10
photos; the browser shows card (AT-SPI lists the 10), then `umount -l` takes the volume
away. Within 15 s the listing is the empty mount point's. Mounting needs privileges:
without them the journey is skipped."""

import os
import subprocess
import sys

from PIL import Image

from browser_filter_popup_journey import shown_names
from journey import SKIP, Session, main, wait_until


def journey():
    with Session(accessibility=True) as s:
        card = os.path.join(s.work, "card")
        os.makedirs(card)
        mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=16m", "journey-card", card],
                                 stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, timeout=30)
        if mounted.returncode != 0:
            print("no tmpfs can be mounted here: %s" % mounted.stderr.decode(errors="replace").strip())
            sys.exit(SKIP)
        try:
            for i in range(10):
                Image.new("RGB", (64, 48), (20 * i, 120, 160)).save(os.path.join(card, "IMG_%04d.jpg" % i), quality=80)
            listing = sorted(os.listdir(card))

            app = s.launch("-browser", card)
            browser = s.wait_window("^card$")
            wait_until(lambda: sorted(shown_names(s, browser) or []) == listing, 60,
                       lambda: "the 10 photos listed (%r)" % shown_names(s, browser))
            subprocess.run(["umount", "-l", card], check=True, timeout=30)
            assert os.listdir(card) == [], "the mount point is not empty after the unmount"
            wait_until(lambda: s.title(browser) == "card" and shown_names(s, browser) == [], 15,
                       lambda: "the empty mount point listed (title %r, listing %r)" % (
                           s.title(browser), shown_names(s, browser)))
            s.key(browser, "ctrl+q")
            assert s.wait_exit(app, 120) == 0, "ordalith did not quit cleanly"
        finally:
            subprocess.run(["umount", "-l", card], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=30)


if __name__ == "__main__":
    main(journey)
