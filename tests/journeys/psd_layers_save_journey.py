"""A three-layer Photoshop document made by ImageMagick keeps its layers through an open
and a save. Preferences > Open > Formats > Photoshop, found through the window's search,
is set to open the layers (the preferences file then holds ODPSDImportKind 1); File >
Open of the document lists exactly its three layers in the Layers palette, Top first,
and no other row. Middle's opacity set to 40 % in its pop-over and Ctrl+S (layers stored
with the file) give a file in which psd-tools reads the three layers from the bottom up
with their names, all visible, Middle at 40 % and the others opaque."""

import os
import plistlib
import re
import subprocess

from journey import (Session, extents, fill_folder_panel, main, require_tools, stored_preference, text, wait_saved,
                     wait_until)

NAMES = ("Top", "Middle", "Bottom")
PSD_TOOLS = """
import json, sys
from psd_tools import PSDImage
psd = PSDImage.open(sys.argv[1])
print(json.dumps([[l.name, l.opacity, l.visible] for l in psd]))
"""


def psd_layers(path):
    """The layers of the file as psd-tools reads them, bottom first: name, opacity 0-255,
    visibility."""
    out = subprocess.run(["/usr/bin/python3", "-c", PSD_TOOLS, path], capture_output=True, text=True, timeout=120)
    assert out.returncode == 0, "psd-tools cannot read %s: %s" % (path, out.stderr)
    import json
    return json.loads(out.stdout)


def journey():
    require_tools("convert", "identify")
    with Session(accessibility=True) as s:
        prefs = os.path.join(s.home, ".config", "Ordalith")
        os.makedirs(prefs, exist_ok=True)
        # Saved Photoshop files store their layers (the Photoshop save options' switch).
        with open(os.path.join(prefs, "com.quenbright.ordalith9.plist"), "wb") as f:
            plistlib.dump({"ODSavePSDStoreLayers": True}, f)
        source = os.path.join(s.work, "layered.psd")
        w, h = 120, 80
        s.run(["convert", "-size", "%dx%d" % (w, h), "xc:rgb(200,40,40)",
               "-label", "Bottom", "xc:rgb(200,40,40)",
               "-label", "Middle", "gradient:rgb(20,160,60)-rgb(240,220,20)",
               "-label", "Top", "xc:rgb(30,60,220)", "-depth", "8", "-type", "TrueColor", source])
        # (This ImageMagick writes the blend key byte-swapped, which psd-tools refuses:
        # its own identify lists the labels, the merged image first.)
        labels = s.run(["identify", "-format", "%l\n", source]).splitlines()[1:]
        assert labels == ["Bottom", "Middle", "Top"], labels

        s.launch()
        menu_window = s.wait_window("^Ordalith$")
        s.activate(menu_window)
        s.key(menu_window, "ctrl+comma")
        panel = s.wait_window("^General$")
        field = s.wait_control(panel, name="Search", role="text")
        s.press(field, keys_follow=True)
        before = set(s.app_windows())
        s.type(None, "Open Photoshop files")
        wait_until(lambda: text(field) == "Open Photoshop files", 10, "the search text")
        # The found paths come in a list of their own under the field; Down moves into it.
        wait_until(lambda: set(s.app_windows()) - before, 20, "the list of found paths")
        s.key(None, "Down")
        s.key(None, "Return")
        kind = s.wait_control(panel, name="^Merged Image$", role="combo box")
        # A click while the list of found paths is still up only closes that list, and
        # keys sent before the kind's own list shows go to the window behind it: the
        # found list is waited away and the kind's list waited for.
        wait_until(lambda: not set(s.app_windows()) - before, 20,
                   lambda: "the list of found paths closed (windows %s)" % (set(s.app_windows()) - before))
        s.open_popup(kind)
        s.key(None, "Down", "Return")
        wait_until(lambda: s.control(panel, name="^Layers$", role="combo box") is not None, 30, "the kind Layers")
        s.press(s.wait_control(panel, name="OK", role="push button"))
        wait_until(lambda: stored_preference(s, "ODPSDImportKind") == 1, 30, "ODPSDImportKind 1 in the preferences file")

        s.activate(menu_window)
        s.menu(menu_window, "File", "Open\u2026")
        opener = s.wait_window("^Open$")
        fill_folder_panel(s, opener, "^Open$", source)
        win = s.wait_window(r"^layered\.psd", timeout=120)

        s.menu(win, "Window", "Layers")
        palette = s.wait_window("^Layers$")

        def rows():
            """The palette's rows, top first, as (name, opacity cell) found by their places."""
            cells = []
            for c in s.controls("^Layers$", role="table cell"):
                try:
                    cells.append((extents(c)[1], c.get_name() or "", c))
                except Exception:  # noqa: BLE001 - a cell made anew meanwhile
                    continue
            found = []
            for y, name, c in sorted(cells, key=lambda t: t[0]):
                if re.fullmatch(r"Opacity \d+ %", name):
                    label = [n for yy, n, _ in cells if abs(yy - y) < 3 and n in NAMES]
                    found.append((label[0] if label else "", c))
            return found

        wait_until(lambda: [n for n, _ in rows()] == list(NAMES), 60,
                   "exactly the rows Top, Middle, Bottom (%s)" % [n for n, _ in rows()])

        # Middle at 40 % through its opacity pop-over (its field has the keyboard).
        shown = len(s.app_windows())
        s.press(dict(rows())["Middle"])
        wait_until(lambda: len(s.app_windows()) > shown, 30, "the opacity pop-over")
        s.run(["xdotool", "key", "--clearmodifiers", "ctrl+a"])
        s.run(["xdotool", "type", "--delay", "20", "40"])
        s.run(["xdotool", "key", "Return"])
        wait_until(lambda: dict(rows()).get("Middle") is not None
                   and dict(rows())["Middle"].get_name() == "Opacity 40 %", 30, "Middle at 40 %")
        s.run(["xdotool", "key", "Escape"])
        wait_until(lambda: len(s.app_windows()) == shown, 30, "the pop-over closed")
        wait_until(lambda: "*" in s.title(win), 30, "the edited mark")

        since = os.stat(source).st_mtime_ns
        s.key(win, "ctrl+s")
        wait_saved(s, win, source, since, keep=(palette, menu_window), also=lambda: "*" not in s.title(win))
        layers = psd_layers(source)
        assert [l[0] for l in layers] == ["Bottom", "Middle", "Top"], "the saved layers: %s" % layers
        assert all(l[2] for l in layers), "a saved layer is hidden: %s" % layers
        opacity = {l[0]: l[1] for l in layers}
        assert opacity["Middle"] == round(0.4 * 255), "Middle's saved opacity: %s" % layers
        assert opacity["Top"] == 255 and opacity["Bottom"] == 255, "the other layers' opacity: %s" % layers


if __name__ == "__main__":
    main(journey)
