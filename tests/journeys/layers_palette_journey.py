"""Window > Layers on a three-layer Photoshop document made by ImageMagick: the palette
lists Top, Middle, Bottom; dragging the bottom row above the top one and saving gives a
file whose layers `identify` lists in the new order, and Undo brings the old order back.
A right click on an unselected row > Delete Layer removes that layer only, the
selection staying; with the layer below hidden, the context menu's merge item of the
selected row is disabled. The opacity pop-over at 50 % gives saved pixels equal (within
1) to Pillow's blend of the two layers."""

import os
import plistlib
import re
import subprocess
import sys

from journey import (Session, extents, full_size, is_enabled, main, menu_items, require_tools, save_as, selection_owner,
                     wait_progress, wait_until,
                     _atspi, _has_state)

COLOURS = {"Bottom": (200, 40, 40), "Top": (30, 60, 220)}


def rgb(name):
    return "rgb(%d,%d,%d)" % COLOURS[name]


def layer_labels(s, path):
    """The layer names of the file, top first (identify lists the merged image, then the
    layers from the bottom)."""
    out = s.run(["identify", "-format", "%l\n", path])
    labels = [line for line in out.splitlines()[1:] if line in ("Top", "Middle", "Bottom")]
    return list(reversed(labels))


def journey():
    require_tools("convert", "identify")
    from PIL import Image
    with Session(accessibility=True) as s:
        w, h = (6000, 4000) if full_size() else (600, 400)
        prefs = os.path.join(s.home, ".config", "Ordalith")
        os.makedirs(prefs, exist_ok=True)
        # Layers read as layers, and written with the file; a save as PNG flattens them
        # without the question (its "Do not ask again" given before).
        with open(os.path.join(prefs, "com.quenbright.ordalith9.plist"), "wb") as f:
            plistlib.dump({"ODPSDImportKind": 1, "ODSavePSDStoreLayers": True,
                           "ODSaveFlattenLayersWithoutAsking": True}, f)
        source = os.path.join(s.work, "layered.psd")
        s.run(["convert", "-size", "%dx%d" % (w, h), "xc:%s" % rgb("Bottom"),
               "-label", "Bottom", "xc:" + rgb("Bottom"),
               "-label", "Middle", "gradient:rgb(20,160,60)-rgb(240,220,20)",
               "-label", "Top", "xc:" + rgb("Top"), "-depth", "8", "-type", "TrueColor", source], timeout=300)
        assert layer_labels(s, source) == ["Top", "Middle", "Bottom"], layer_labels(s, source)
        s.launch(source)
        win = s.wait_window(r"^layered\.psd", timeout=180)

        s.menu(win, "Window", "Layers")
        palette = s.wait_window("^Layers$")
        Atspi = _atspi()

        def cells(name=None):
            """The palette's name cells, top first, with their places."""
            placed = []
            for c in s.controls("^Layers$", role="table cell"):
                try:
                    if c.get_name() in ("Top", "Middle", "Bottom") and (name is None or c.get_name() == name):
                        placed.append((extents(c)[1], c))
                except Exception:  # noqa: BLE001 - a cell made anew meanwhile
                    continue
            return [c for _, c in sorted(placed, key=lambda p: p[0])]

        def cell(name):
            return wait_until(lambda: cells(name), 30, "the row %s" % name)[0]

        def names():
            return [c.get_name() for c in cells()]

        def centre(c):
            x, y, cw, ch = extents(c)
            return x + cw // 2, y + ch // 2

        wait_until(lambda: names() == ["Top", "Middle", "Bottom"], 60, "the three rows")

        # Drag the bottom row above the top one: pressed, moved until the drag has begun
        # (it owns the drag-and-drop selection; a window that came meanwhile may be the
        # row's tool tip on a loaded machine), moved on to the top row's upper half, let go.
        bx, by = centre(cell("Bottom"))
        ty = extents(cell("Top"))[1] + 4
        assert not selection_owner(s, "XdndSelection"), "a drag is under way before the row's"
        s.run(["xdotool", "mousemove", "--sync", str(bx), str(by), "mousedown", "1"])
        step = [0]

        def dragging():
            step[0] += 1
            s.run(["xdotool", "mousemove", "--sync", str(bx), str(by - 4 * min(step[0], 10))])
            return selection_owner(s, "XdndSelection")
        wait_until(dragging, 30, "the drag to start", interval=0.1)
        for y in range(by - 40, ty - 1, -8):
            s.run(["xdotool", "mousemove", "--sync", str(bx), str(y)])
        s.run(["xdotool", "mousemove", "--sync", str(bx + 1), str(ty)])
        s.run(["xdotool", "mousemove", "--sync", str(bx), str(ty)])
        s.run(["xdotool", "mouseup", "1"])
        wait_until(lambda: names() == ["Bottom", "Top", "Middle"], 60,
                   lambda: "the bottom row on top (the rows %s)" % names())
        dragged = save_as(s, win, "dragged.psd", leave=(palette,))
        assert layer_labels(s, dragged) == ["Bottom", "Top", "Middle"], layer_labels(s, dragged)

        s.key(win, "ctrl+z")
        wait_until(lambda: names() == ["Top", "Middle", "Bottom"], 30, "the old order after Undo")
        undone = save_as(s, win, "undone.psd", leave=(palette,))
        assert layer_labels(s, undone) == ["Top", "Middle", "Bottom"], layer_labels(s, undone)

        # Another program's drop of the palette's own type, with a payload shaped as the
        # palette's drag, is refused and moves nothing. It comes after the palette's own
        # drag: a loaded program has been seen to take a drag that came just after a
        # refused one for the refused one (the toolkit reading the late answers of the
        # first drag's source as the second's).
        forged = "%d-1 3" % s.apps[0].pid
        tx, ty = centre(cell("Top"))
        refused = subprocess.run([sys.executable, os.path.join(os.path.dirname(os.path.abspath(__file__)), "xdnd_source.py"),
                                  str(palette), str(tx), str(ty - 10), forged, "application/x-od-layer-indexes"],
                                 env=s.env(), capture_output=True, timeout=90).returncode
        assert refused == 1, "the foreign drop was not refused (%d)" % refused
        assert names() == ["Top", "Middle", "Bottom"], names()

        def context_menu(name):
            """Right-clicks the row's name and waits for the menu (a pop-up the
            accessibility bus does not list: it is worked by the keyboard)."""
            shown = len(s.app_windows())
            s.press_held(cell(name), lambda: len(s.app_windows()) > shown, "the context menu of %s" % name, 30,
                         button=3)

        def merge_item(win):
            """The Layer menu's merge item (titled for the palette's selection): its title
            and whether it is enabled; the menu is closed again."""
            s.menu(win, "Layer")
            bar = wait_until(lambda: s.controls("^" + re.escape(s.title(win)) + "$", role="menu bar", menus=True), 10,
                             "the menu bar")[0]
            top = [c for c in (bar.get_child_at_index(i) for i in range(bar.get_child_count()))
                   if c is not None and c.get_name() == "Layer"][0]
            item = wait_until(lambda: [c for c in menu_items(top) if c is not None
                                       and c.get_name() in ("Merge Down", "Merge Layers")], 10, "the merge item")[0]
            state = (item.get_name(), is_enabled(item))
            s.run(["xdotool", "key", "Escape"])
            return state

        # Select Top; right-click Middle (not selected) > Delete Layer (the third item).
        s.press(cell("Top"))
        def selected(name):
            found = cells(name)
            return bool(found) and _has_state(found[0], Atspi.StateType.SELECTED)
        wait_until(lambda: selected("Top"), 30, "Top selected")
        context_menu("Middle")
        s.run(["xdotool", "key", "Down", "Down", "Down", "Return"])
        wait_until(lambda: names() == ["Top", "Bottom"], 30, "Middle deleted alone")
        assert selected("Top") and not selected("Bottom"), "the selection changed"

        # Hide Bottom: the merge item for Top (selected) is "Merge Layers", disabled.
        s.press(wait_until(lambda: s.layer_row_cell("Bottom", "Visible"), 30, "the cell"))
        wait_until(lambda: s.layer_row_cell("Bottom", "Hidden") is not None, 30, "Bottom hidden")
        assert selected("Top") and not selected("Bottom"), "the visibility click selected"
        assert merge_item(win) == ("Merge Layers", False), merge_item(win)
        # In the context menu the keys pass over the disabled merge item: up from the end
        # come Export All Layers, Merge All, Merge Visible, then Send to Back.
        context_menu("Top")
        s.run(["xdotool", "key", "Up", "Up", "Up", "Up", "Return"])
        wait_until(lambda: names() == ["Bottom", "Top"], 30, "Top sent to the back, not merged")
        s.key(win, "ctrl+z")
        wait_until(lambda: names() == ["Top", "Bottom"], 30, "Top back in front")
        s.press(wait_until(lambda: s.layer_row_cell("Bottom", "Hidden"), 30, "the cell"))
        wait_until(lambda: s.layer_row_cell("Bottom", "Visible") is not None, 30, "Bottom shown again")
        assert merge_item(win) == ("Merge Down", True), merge_item(win)

        # The opacity pop-over of Top at 50 %.
        # (A pop-up too: its value field has the keyboard once it shows.)
        shown = len(s.app_windows())
        s.press(wait_until(lambda: s.layer_row_cell("Top", r"Opacity \d+ %"), 30, "the cell"))
        wait_until(lambda: len(s.app_windows()) > shown, 30, "the opacity pop-over")
        s.run(["xdotool", "key", "--clearmodifiers", "ctrl+a"])
        s.run(["xdotool", "type", "--delay", "20", "50"])
        s.run(["xdotool", "key", "Return"])
        # The cell settled on another opacity fails at once, naming it.
        def opacity():
            cell = s.layer_row_cell("Top", r"Opacity \d+ %")
            return cell.get_name() if cell is not None else None
        wait_progress(opacity, lambda name: name == "Opacity 50 %", 30, "Top at 50 %", stall=5, interval=0.2)
        s.run(["xdotool", "key", "Escape"])
        wait_until(lambda: len(s.app_windows()) == shown, 30, "the pop-over closed")
        blended = save_as(s, win, "blended.png", leave=(palette,))
        import numpy as np
        saved = np.asarray(Image.open(blended).convert("RGB"), dtype=np.int16)
        expected = np.asarray(Image.blend(Image.new("RGB", (w, h), COLOURS["Bottom"]),
                                          Image.new("RGB", (w, h), COLOURS["Top"]), 0.5), dtype=np.int16)
        assert saved.shape == expected.shape, saved.shape
        worst = int(np.abs(saved - expected).max())
        assert worst <= 1, "the composite differs from the blend by %d" % worst

if __name__ == "__main__":
    main(journey)
