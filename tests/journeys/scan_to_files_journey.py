"""The scanner window that scans to files, over SANE's own "test" backend (a private
configuration listing only it, with two devices of one model): with Ctrl+T given to the
scanner window in the preferences, Ctrl+T in a picture's window opens "Scan to Files",
whose list holds both scanners; the second is chosen by a click, a resolution typed, and
Scan writes "Scan 1.png" into the downloads folder the window names (the Pictures folder
the program stored at its first launch, missing from the home and made by the scan),
which opens in a window of its own. ImageMagick finds it
equal, pixel for pixel, to what scanimage delivers with the same settings. The window
closed, File > Import > Scan to Files… opens a new one, whose Choose… takes another
folder, which the window then names and the next scan goes to;
quitting with that window open ends the program with status 0."""

import os
import re
import subprocess

from journey import Session, fill_folder_panel, main, require_tools, scanimage_page, text, type_into, wait_until
from scan_pages_journey import backend, set_preferences

RESOLUTION = 40


def differing_pixels(a, b):
    r = subprocess.run(["compare", "-metric", "AE", a, b, "null:"], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                       text=True)
    return r.stderr.strip()


def scan_once(s, scanner, downloads, name):
    resolution = s.wait_control(scanner, name="Resolution", role="spin button")
    type_into(s, scanner, resolution, str(RESOLUTION))
    wait_until(lambda: text(resolution).startswith(str(RESOLUTION)), 10, "the typed resolution")
    s.press(s.wait_control(scanner, name="Scan", role="push button"))
    path = os.path.join(downloads, name)
    wait_until(lambda: os.path.exists(path), 60, "%s to be scanned" % path)
    # The scanned file opens as a document of its own.
    s.wait_window("^" + re.escape(name), timeout=60)
    return path


def journey():
    require_tools("scanimage", "compare")
    from PIL import Image
    with Session(accessibility=True) as s:
        config = os.path.join(s.dir, "sane")
        backend(config)
        os.environ["SANE_CONFIG_DIR"] = config
        # No Pictures folder: the first scan makes the folder it shows.
        downloads = os.path.join(s.home, "Pictures")
        assert not os.path.exists(downloads), "the session's home already has a Pictures folder"
        picture = os.path.join(s.work, "picture.png")
        Image.new("RGB", (40, 30), (200, 100, 50)).save(picture)
        set_preferences(s, ODTWAINCommandTUsage=1)

        app = s.launch(picture)
        win = s.wait_window(r"^picture\.png")
        s.key(win, "ctrl+t")
        scanner = s.wait_window("^Scan to Files$")
        s.wait_control(scanner, name=re.escape("Save to: " + downloads), role="label")
        # Both scanners are listed; the second is chosen.
        s.wait_control(scanner, name=re.escape("frontend-tester (test:0)"), role="list item")
        s.press(s.wait_control(scanner, name=re.escape("frontend-tester (test:1)"), role="list item"))
        scanned = scan_once(s, scanner, downloads, "Scan 1.png")
        expected = os.path.join(s.work, "expected.pnm")
        scanimage_page(config, "test:1", RESOLUTION, expected)
        differing = differing_pixels(scanned, expected)
        assert differing == "0", "the scanned file differs from scanimage's page in %s pixels" % differing

        # Closed, the window comes back through the menu and scans to the next free name.
        s.activate(scanner)
        s.key_until(scanner, "alt+F4", lambda: not s.windows("^Scan to Files$"), "Scan to Files closed by the close key")
        s.menu(win, "File", "Import", "Scan to Files…")
        scanner = s.wait_window("^Scan to Files$")
        # Choose… takes another folder, which the window shows and the scan goes to.
        chosen = os.path.join(s.work, "chosen")
        os.makedirs(chosen)
        before = set(s.app_windows())
        s.press(s.wait_control(scanner, name="^Choose…$", role="push button"))
        panel = wait_until(lambda: sorted(set(s.app_windows()) - before), 30, "the folder panel")[0]
        fill_folder_panel(s, panel, "^" + s.title(panel) + "$", chosen)
        s.wait_control(scanner, name=re.escape("Save to: " + chosen), role="label")
        second = scan_once(s, scanner, chosen, "Scan 1.png")
        with Image.open(second) as im, Image.open(scanned) as first:
            assert im.size == first.size, "the second scan is %s, not %s" % (im.size, first.size)

        # Quitting with the window open ends the program cleanly.
        s.key(win, "ctrl+q")
        status = s.wait_exit(app, timeout=60)
        assert status == 0, "the program ended with %s" % status


if __name__ == "__main__":
    main(journey)
