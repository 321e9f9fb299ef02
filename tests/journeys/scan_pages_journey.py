"""Scanning over SANE's own "test" backend (a private configuration listing only it, with
two devices of one model): a picture opened, File > Import > Acquire from Scanner…
chosen by clicks, the first scanner picked in the chooser, Scan pressed three times in
the scanner's window and then Done; the save panel, given a path by typing, writes one
TIFF in which tiffinfo sees three pages of the backend's size and resolution (as
scanimage reports them), and the file opens in a window. Launched again with
"ScanlinkScanType" 1 the same three scans give a PDF of three pages (pdfinfo), and with
2 (asked for by the session bus's TWAINacquire command) each of two scans opens at once
as its own window, "Scan 1" and "Scan 2"."""

import os
import plistlib
import re
import subprocess

from journey import Session, is_enabled, main, require_tools, scanimage_page, text, type_into, wait_until


def backend(folder):
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "dll.conf"), "w") as f:
        f.write("test\n")
    with open(os.path.join(folder, "test.conf"), "w") as f:
        f.write("number_of_devices 2\n")


def use_test_backend(s):
    """SANE's "test" backend, configured in the session's folder and named to the program
    and scanimage (SANE_CONFIG_DIR): answers the configuration's folder."""
    config = os.path.join(s.dir, "sane")
    backend(config)
    os.environ["SANE_CONFIG_DIR"] = config
    return config


def set_preferences(s, **values):
    """Adds the values to the program's preferences file (the program is not running)."""
    path = os.path.join(s.home, ".config", "Ordalith", "com.quenbright.ordalith9.plist")
    os.makedirs(os.path.dirname(path), exist_ok=True)
    stored = {}
    if os.path.exists(path):
        with open(path, "rb") as f:
            stored = plistlib.load(f)
    stored.update(values)
    with open(path, "wb") as f:
        plistlib.dump(stored, f)


# The resolution typed into the scanner's window; the backend's other settings stay.
RESOLUTION = 50


def expected_page(config, resolution=RESOLUTION):
    """The page scanimage delivers at the resolution: its width and height."""
    pnm = scanimage_page(config, "test:0", resolution, os.path.join(config, "page-%d.pnm" % resolution))
    lines = [line for line in pnm.split(b"\n")[:4] if not line.startswith(b"#")]
    width, height = (int(v) for v in lines[1].split()[:2])
    return width, height


def open_scanner(s, picture_window, choose, over_bus=False):
    """The scanner's window, asked for through the menu (or the session bus), the scanner
    chosen in the chooser when choose says so, the resolution typed."""
    if over_bus:
        # The scripting command of the session bus takes the menu item's way.
        s.run(["gdbus", "call", "--session", "--dest", "com.quenbright.ordalith9", "--object-path",
               "/com/quenbright/ordalith9", "--method", "com.quenbright.ordalith9.TWAINacquire"])
    else:
        s.menu(picture_window, "File", "Import", "Acquire from Scanner…")
    if choose:
        chooser = s.wait_window("^Select Scanner$")
        # Each row names vendor, model and device: the two of one model differ.
        s.wait_control(chooser, name=re.escape("Noname frontend-tester (test:1)"), role="table cell")
        s.press(s.wait_control(chooser, name=re.escape("Noname frontend-tester (test:0)"), role="table cell"))
        select = s.wait_control(chooser, name="Select", role="push button")
        wait_until(lambda: is_enabled(select), 10, "the Select button")
        s.press(select)
    scanner = s.wait_window("^frontend-tester$")
    resolution = s.wait_control(scanner, name="Resolution", role="spin button")
    type_into(s, scanner, resolution, str(RESOLUTION))
    wait_until(lambda: text(resolution).startswith(str(RESOLUTION)), 10, "the typed resolution")
    return scanner


def scan_pages(s, picture_window, pages, choose, over_bus=False):
    scanner = open_scanner(s, picture_window, choose, over_bus)
    for page in range(1, pages + 1):
        s.press(s.wait_control(scanner, name="Scan", role="push button"))
        said = "1 page scanned" if page == 1 else "%d pages scanned" % page
        s.wait_control(scanner, name=said, role="label", timeout=60)
    s.press(s.wait_control(scanner, name="Done", role="push button"))
    s.wait_no_window("^frontend-tester$")


def one_page_scanned(s):
    """A picture opened (scans saved as one multi-page file, not opened after saving), the
    first scanner chosen in the Acquire window and one page scanned: answers the program
    and the scanner's window."""
    from PIL import Image
    picture = os.path.join(s.work, "picture.png")
    Image.new("RGB", (40, 30), (200, 100, 50)).save(picture)
    set_preferences(s, ScanlinkMultipageOpenAfterSaving=False, ScanlinkScanType=0)
    app = s.launch(picture)
    win = s.wait_window(r"^picture\.png")
    scanner = open_scanner(s, win, choose=True)
    s.press(s.wait_control(scanner, name="Scan", role="push button"))
    s.wait_control(scanner, name="1 page scanned", role="label", timeout=60)
    return app, scanner


def kept_unsaved_folder(s):
    """Where the program keeps unsaved pictures for the next start."""
    return os.path.join(s.env()["XDG_STATE_HOME"], "Ordalith", "Unsaved Pictures")


def assert_black_page_kept(kept):
    """A kept copy in kept is the test backend's black page (Pillow reads it)."""
    import glob
    from PIL import Image
    copies = glob.glob(os.path.join(kept, "*.tiff"))
    assert copies, "the scanned page was not kept: %r" % (os.listdir(kept) if os.path.isdir(kept) else None)
    pages = [Image.open(c).convert("L").getextrema() for c in copies]
    assert (0, 0) in pages, "no kept copy is the backend's black page: %r" % pages


def save_in_panel(s, path):
    panel = s.wait_window("^Save Scanned Pages$")
    s.key(panel, "ctrl+a")
    s.type(panel, path)
    s.key(panel, "Return")
    wait_until(lambda: os.path.exists(path) and not s.windows("^Save Scanned Pages$"), 60, "%s to be saved" % path)


def journey():
    require_tools("scanimage", "tiffinfo", "pdfinfo", "gdbus")
    from PIL import Image
    with Session(accessibility=True) as s:
        config = use_test_backend(s)
        width, height = expected_page(config)
        picture = os.path.join(s.work, "picture.png")
        Image.new("RGB", (40, 30), (200, 100, 50)).save(picture)

        # Type 0: one multi-page TIFF, opened after saving.
        set_preferences(s, ScanlinkScanType=0)
        app = s.launch(picture)
        win = s.wait_window(r"^picture\.png")
        scan_pages(s, win, 3, choose=True)
        tiff = os.path.join(s.work, "scans.tif")
        save_in_panel(s, tiff)
        info = subprocess.run(["tiffinfo", tiff], stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True).stdout
        assert info.count("TIFF Directory") == 3, "tiffinfo sees %d pages, not 3:\n%s" % (info.count("TIFF Directory"), info)
        sizes = re.findall(r"Image Width: (\d+) Image Length: (\d+)", info)
        assert sizes == [(str(width), str(height))] * 3, "the pages are %s, not 3 of %dx%d" % (sizes, width, height)
        dpi = "Resolution: %d, %d pixels/inch" % (RESOLUTION, RESOLUTION)
        assert info.count(dpi) == 3, "the pages do not say %s:\n%s" % (dpi, info)
        s.wait_window(r"^scans\.tif")
        s.key(win, "ctrl+q")
        s.wait_exit(app)

        # Type 1: one PDF of the pages; the chosen scanner is kept.
        set_preferences(s, ScanlinkScanType=1, ScanlinkMultipageOpenAfterSaving=False)
        app = s.launch(picture)
        win = s.wait_window(r"^picture\.png")
        scan_pages(s, win, 3, choose=False)
        pdf = os.path.join(s.work, "scans.pdf")
        save_in_panel(s, pdf)
        info = subprocess.run(["pdfinfo", pdf], stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True).stdout
        assert re.search(r"^Pages:\s+3$", info, re.M), "pdfinfo does not count 3 pages:\n" + info
        s.key(win, "ctrl+q")
        s.wait_exit(app)

        # Type 2: each page its own window, at once; the scan asked for over the session bus.
        set_preferences(s, ScanlinkScanType=2)
        s.launch(picture)
        win = s.wait_window(r"^picture\.png")
        scan_pages(s, win, 2, choose=False, over_bus=True)
        # xdotool search --name finds each page's window by its title.
        for name in ("Scan 1", "Scan 2"):
            s.wait_window(r"^%s( |\*|$)" % name, timeout=30)


if __name__ == "__main__":
    main(journey)
