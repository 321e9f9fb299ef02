"""The background verifier over a watched folder of damaged WebP files (cut at a tenth,
at nine tenths, lossy cut in half, a byte flipped in lossless data) among sound pictures:
no window appears while it checks them (the window manager's client list, watched with
xprop from before the folder is added), and the store (sqlite3) calls each of the four
damaged, with a reason, not unreadable. Then, with the verifier switched off again, a
sound JPEG it had checked is cut to 40 % (djpeg: "Premature end of JPEG file"): View >
Filter by Rating > "Damaged Files" lists exactly the four WebP files and that JPEG."""

import os
import re
import sqlite3
import subprocess

from PIL import Image

from browser_damaged_filter_journey import shown_names
from image_verifier_journey import show_tab, store_rows, unpaced_checker
from journey import ManagedWindows, Session, fill_folder_panel, main, wait_until
from preferences_sections_journey import PAGES, find_switch, open_preferences


def make_folder(folder):
    picture = Image.new("RGB", (320, 240))
    picture.putdata([((x * 7 + y) & 255, (y * 5) & 255, (x ^ y) & 255) for y in range(240) for x in range(320)])
    picture.save(os.path.join(folder, "sound.webp"), lossless=True)
    picture.save(os.path.join(folder, "lossy.webp"), quality=80)
    picture.save(os.path.join(folder, "photo.jpg"), quality=90)
    picture.save(os.path.join(folder, "other.jpg"), quality=70)
    lossless = open(os.path.join(folder, "sound.webp"), "rb").read()
    lossy = open(os.path.join(folder, "lossy.webp"), "rb").read()
    at = len(lossless) * 3 // 5
    damaged = {"cut10.webp": lossless[: len(lossless) // 10], "cut90.webp": lossless[: len(lossless) * 9 // 10],
               "cut50lossy.webp": lossy[: len(lossy) // 2],
               "flip.webp": lossless[:at] + bytes([lossless[at] ^ 0x5A]) + lossless[at + 1:]}
    for name, data in damaged.items():
        open(os.path.join(folder, name), "wb").write(data)
    return sorted(damaged)


def switch_verifier(s, browser):
    open_preferences(s, browser)
    s.press(find_switch(s, "Verify images in the background"))
    s.press(s.wait_control(PAGES, name="OK", role="push button"))
    s.wait_no_window(PAGES)


def verify_folder(s, folder, listing):
    """Opens the browser on the folder, waits for the listed files to show, switches the
    verifier on and adds the folder to it. The program and its browser."""
    app = s.launch("-browser", folder)
    browser = s.wait_window("^%s$" % re.escape(os.path.basename(folder)))
    wait_until(lambda: shown_names(s, browser) == listing, 60, "every file shown")
    switch_verifier(s, browser)
    show_tab(s, browser)
    s.press(s.wait_control(browser, name="Add…", role="push button"))
    panel = s.wait_window("Add Folder to Image Verification")
    fill_folder_panel(s, panel, "Add Folder to Image Verification", folder)
    s.wait_no_window("Add Folder to Image Verification")
    return app, browser


def journey():
    with Session(accessibility=True) as s:
        folder = os.path.join(s.home, "Pictures", "webp")
        os.makedirs(folder)
        damaged = make_folder(folder)
        listing = sorted(os.listdir(folder))
        store = unpaced_checker(s)

        app, browser = verify_folder(s, folder, listing)

        # From here the verifier checks on its own: no window may come.
        watch = ManagedWindows(s)
        checked = lambda: (len(store_rows(store)) == len(listing) and all(r[1] >= 1 for r in store_rows(store)))
        wait_until(lambda: checked() or watch.others(), 120, "every file checked (%d of %d) with no window" % (
            sum(1 for r in store_rows(store) if r[1] >= 1), len(listing)))
        assert not watch.others(), "windows appeared while the verifier checked: %r" % watch.others()
        formats = {r[0]: r[2] for r in store_rows(store)}
        assert formats == {n: 4 if n in damaged else 2 for n in listing}, "stored format results: %r" % formats
        with sqlite3.connect("file:%s?mode=ro" % store, uri=True, timeout=10) as db:
            reasons = dict(db.execute("SELECT name, damage FROM file_item WHERE isFolder = 0 AND damage IS NOT NULL"))
        assert sorted(reasons) == damaged and all(reasons.values()), "stored reasons: %r" % reasons

        # The verifier off, a checked JPEG is cut: the filter does not trust its old "sound".
        switch_verifier(s, browser)
        watch = ManagedWindows(s)
        photo = os.path.join(folder, "photo.jpg")
        whole = open(photo, "rb").read()
        open(photo, "wb").write(whole[: len(whole) * 2 // 5])
        djpeg = subprocess.run(["djpeg", photo], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, timeout=60)
        assert b"Premature end of JPEG file" in djpeg.stderr, djpeg.stderr
        s.menu(browser, "View", "Filter by Rating", "Damaged Files")
        expected = sorted(damaged + ["photo.jpg"])
        # The filter's caption says while it is still checking a file; once it has
        # checked them all with the cut photo left out, the old verdict was kept.
        settled = "^%d items \u2014 Filter: Damaged Files$" % len(damaged)

        def verdict_kept():
            if "photo.jpg" in (shown_names(s, browser) or []) or s.control(browser, name=settled, role="label") is None:
                return None
            return "the filter checked every file and left out the cut photo.jpg (it shows %r): its stored " \
                   "verdict of sound was kept after the file changed" % shown_names(s, browser)
        wait_until(lambda: shown_names(s, browser) == expected, 60,
                   lambda: "the damaged files listed (%r, not %r)" % (expected, shown_names(s, browser)),
                   doomed=verdict_kept)
        assert not watch.others(), "windows appeared while the filter judged: %r" % watch.others()
        s.key(browser, "ctrl+q")
        assert s.wait_exit(app, 120) == 0, "ordalith did not quit cleanly"


if __name__ == "__main__":
    main(journey)
