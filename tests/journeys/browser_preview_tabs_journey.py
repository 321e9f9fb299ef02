"""The preview pane's information tabs as the user arranges them: through the tab bar's
menu the Map tab moves above EXIFTool, EXIF is hidden, IPTC is shown and made the tab the
pane opens on. The preferences file (read with plistutil) keeps the list and the first
tab; a new start of the program shows the tabs in that order and the IPTC section of the
selected photo on the screen."""

import os
import plistlib
import subprocess

from journey import Session, extents, full_size, is_showing, main, require_tools, text, wait_until
from browser_preview_picture_journey import photo_folder, thumbnail_centre


def pane_tabs(s, window):
    """The preview pane's tabs shown (the folder pane's own tabs, under "Folder Tabs", are
    not the pane's)."""
    def in_folder_pane(c):
        parent = c.get_parent()
        return parent is not None and parent.get_name() == "Folder Tabs"
    return [c for c in s.controls(window, role="page tab") if is_showing(c) and not in_folder_pane(c)]


def tab_titles(s, window):
    """The pane's tab titles from the top down (the tabs stand down its side)."""
    tabs = pane_tabs(s, window)
    tabs.sort(key=lambda c: (extents(c)[1], extents(c)[0]))
    return [c.get_name() for c in tabs]


def tab_menu(s, window, tab, key):
    """Chooses an item of the tab bar's menu opened on the tab, by its key (a pop-up menu's
    items are not on the accessibility bus): u Move Up, d Move Down, o Open on This Tab,
    then a tab's own letter (e EXIF, t EXIFTool, m Map, i IPTC…) shows or hides it."""
    shown = len(s.app_windows())
    s.press_held(s.wait_control(window, name=tab, role="page tab"), lambda: len(s.app_windows()) > shown,
                 "the tab menu", 30, button=3)
    s.key(None, key)
    wait_until(lambda: len(s.app_windows()) == shown, 30, "the tab menu to close")


def show_tab(s, window, tab, key):
    """Shows a hidden tab through the tab bar's menu (opened on the first tab)."""
    if tab not in tab_titles(s, window):
        tab_menu(s, window, "Image", key)
        wait_until(lambda: tab in tab_titles(s, window), 30, "the %s tab" % tab)


def open_pane(s, window):
    if not pane_tabs(s, window):
        s.press(s.wait_control(window, name="Preview", role="check box"))
    wait_until(lambda: tab_titles(s, window), 30, "the pane's tabs")


def stored(s):
    prefs = os.path.join(s.home, ".config", "Ordalith", "com.quenbright.ordalith9.plist")
    xml = subprocess.run(["plistutil", "-i", prefs, "-f", "xml"], capture_output=True, check=True).stdout
    return plistlib.loads(xml)


def start(s, folder, shots):
    """Opens a browser on the folder and selects the first photo."""
    app = s.launch("-browser", folder)
    browser = s.wait_window("^pictures$")
    box = s.geometry(browser)
    first = wait_until(lambda: thumbnail_centre(s.screenshot(os.path.join(shots, "screen.png")), box, (40, 90, 160)),
                       60, "the first thumbnail")
    s.click(*first)
    return app, browser


def journey():
    require_tools("plistutil", "exiftool")
    size = (3000, 2000) if full_size() else (600, 400)
    with Session(accessibility=True) as s:
        folder, _ = photo_folder(s, size)
        subprocess.run(["exiftool", "-q", "-overwrite_original", "-IPTC:Caption-Abstract=Tabs in order",
                        os.path.join(folder, "P00.jpg")], check=True)
        shots = os.path.join(s.dir, "shots")
        os.makedirs(shots)
        app, browser = start(s, folder, shots)
        win = "^pictures$"
        open_pane(s, win)
        wait_until(lambda: tab_titles(s, win) == ["Image", "EXIF", "EXIFTool", "Map"], 30, "the factory tabs")

        tab_menu(s, win, "Map", "u")
        wait_until(lambda: tab_titles(s, win) == ["Image", "EXIF", "Map", "EXIFTool"], 30, "the map moved up")
        tab_menu(s, win, "EXIF", "e")
        wait_until(lambda: tab_titles(s, win) == ["Image", "Map", "EXIFTool"], 30, "EXIF hidden")
        show_tab(s, win, "IPTC", "i")
        assert tab_titles(s, win) == ["Image", "Map", "EXIFTool", "IPTC"], tab_titles(s, win)
        tab_menu(s, win, "IPTC", "o")

        s.key(browser, "ctrl+q")
        assert s.wait_exit(app, 60) == 0
        kept = stored(s)
        assert kept.get("ODBrowserPreviewTabOrder") == [
            {"ID": 1, "Use": False}, {"ID": 2, "Use": False}, {"ID": 5, "Use": True}, {"ID": 3, "Use": True},
            {"ID": 4, "Use": False}, {"ID": 6, "Use": True}, {"ID": 7, "Use": False}], kept.get("ODBrowserPreviewTabOrder")
        assert kept.get("ODBrowserPreviewDefaultTabId") == 6, kept.get("ODBrowserPreviewDefaultTabId")

        # A new start keeps the order and opens on the IPTC tab.
        app, browser = start(s, folder, shots)
        open_pane(s, win)
        wait_until(lambda: tab_titles(s, win) == ["Image", "Map", "EXIFTool", "IPTC"], 30, "the kept tabs")
        # The IPTC section is the one on the screen, with the photo's caption.
        section = s.wait_control(win, name="IPTC of P00.jpg")
        wait_until(lambda: "Tabs in order" in (text(section) or ""), 60, "the photo's IPTC caption on the screen")
        for other in ("Image Data", "ExifTool", "EXIF"):
            view = s.control(win, name="%s of P00.jpg" % other)
            assert view is None or not is_showing(view), "the %s section shows too" % other
        s.key(browser, "ctrl+q")
        assert s.wait_exit(app, 60) == 0


if __name__ == "__main__":
    main(journey)
