"""The picture package window's sheets and layout editor through real input. Advanced…:
300 ppi shown per cm reads 118.11, Cancel keeps 300 per inch, and 100 per cm taken with
OK renders the 8 x 10 inch page 2032 x 2540 pixels (Pillow reads the saved page). Edit
Layout…: "+" adds the zone 2, 2.5, 4, 5; a mouse drag moves it an inch right and down and
a drag of its lower-right knob widens it by an inch; two more zones added go again by
Backspace and Delete on the page; Save as Preset… under "Passport",
then "passport" (OK refused for the built-in name first), leaves two preset files that
plistlib reads back with the dragged zone. A preset that cannot be written shows its
error, and Done then keeps the edit as the "Custom" layout."""

import os
import plistlib
import re
import shutil

from PIL import Image

from journey import Session, extents, is_enabled, labelled, main, press_drag, save_as, text, type_into, wait_until

PAGE = (8, 10)  # the first page size's layouts: 8 x 10 inches


def number(control):
    """The leading number a spin box shows (its unit follows)."""
    m = re.match(r"\s*(-?[0-9.,]+)", text(control) or "")
    return float(m.group(1).replace(",", "")) if m else None


def page_geometry(page):
    """Where the 8 x 10 page lies in the page view: left, top and pixels per inch."""
    px, py, pw, ph = extents(page)
    inner_w, inner_h = pw - 32, ph - 32
    scale = min(inner_w / PAGE[0], inner_h / PAGE[1])
    return px + 16 + (inner_w - PAGE[0] * scale) / 2, py + 16 + (inner_h - PAGE[1] * scale) / 2, scale


def archived_layout(path):
    """(name, zones) of a preset file: a keyed archive read as a property list."""
    with open(path, "rb") as f:
        archive = plistlib.load(f)
    objects = archive["$objects"]

    def resolve(v):
        return objects[v.data] if isinstance(v, plistlib.UID) else v

    root = resolve(archive["$top"]["root"])
    zones = resolve(root["zoneList"])
    return resolve(root["name"]), [tuple(resolve(z)[k] for k in ("x", "y", "w", "h")) for z in
                                   (resolve(u) for u in zones["NS.objects"])]


def sheet_ok(s, title):
    sheet = s.wait_window(title)
    s.activate(sheet)
    return sheet


def save_preset(s, win, name, expect_ok=True):
    s.press(s.wait_control(win, name="Save as Preset\u2026", role="push button"))
    sheet = sheet_ok(s, "^Save as Preset$")
    field = s.wait_control("^Save as Preset$", name="Preset Name", role="text")
    type_into(s, sheet, field, name)
    ok = s.wait_control("^Save as Preset$", name="OK", role="push button")
    wait_until(lambda: is_enabled(ok) == expect_ok, 10, "OK to be %s for %r (the field: %r)" % (expect_ok, name, text(field)))
    return sheet, field, ok


def journey():
    with Session(accessibility=True) as s:
        folder = os.path.join(s.work, "photos")
        os.makedirs(folder)
        Image.new("RGB", (1500, 1000), (200, 40, 40)).save(os.path.join(folder, "a.jpg"), quality=95)
        presets = os.path.join(s.home, ".local", "share", "Ordalith", "PicturePackagePresets")

        s.launch("-browser", folder)
        browser = s.wait_window("^photos$")
        s.menu(browser, "Edit", "Select All")
        s.menu(browser, "Image", "Picture Package\u2026")
        win_title = "^Picture Package$"
        win = s.wait_window(win_title)
        s.activate(win)
        layout = labelled(s, win_title, "Layout:", "combo box")
        first_layout = layout.get_name()

        # ---- Advanced settings: the resolution per cm, Cancel, then OK.
        s.press(s.wait_control(win_title, name="Advanced\u2026", role="push button"))
        sheet = sheet_ok(s, "^Advanced Settings$")
        resolution = s.wait_control("^Advanced Settings$", name="Resolution", role="spin button")
        assert abs(number(resolution) - 300) < 1e-6, text(resolution)
        unit = labelled(s, "^Advanced Settings$", "Unit:", "combo box")
        s.open_popup(unit)
        s.key(None, "Up")  # inch -> cm
        s.key(None, "Return")
        wait_until(lambda: number(resolution) == 118.11, 10, "118.11 pixels per cm in the field")
        type_into(s, sheet, resolution, "100")
        s.press(s.wait_control("^Advanced Settings$", name="Cancel", role="push button"))
        s.wait_no_window("^Advanced Settings$")
        s.press(s.wait_control(win_title, name="Advanced\u2026", role="push button"))
        sheet = sheet_ok(s, "^Advanced Settings$")
        resolution = s.wait_control("^Advanced Settings$", name="Resolution", role="spin button")
        assert abs(number(resolution) - 300) < 1e-6, "Cancel kept %r" % text(resolution)
        unit = labelled(s, "^Advanced Settings$", "Unit:", "combo box")
        s.open_popup(unit)
        s.key(None, "Up")
        s.key(None, "Return")
        wait_until(lambda: number(resolution) == 118.11, 10, "118.11 pixels per cm in the field")
        type_into(s, sheet, resolution, "100")
        s.press(s.wait_control("^Advanced Settings$", name="OK", role="push button"))
        s.wait_no_window("^Advanced Settings$")
        s.activate(win)
        s.press(s.wait_control(win_title, name="Apply", role="push button"))
        result = s.wait_window("^" + re.escape(first_layout), timeout=120)
        saved = save_as(s, result, "page.png")
        with Image.open(saved) as im:
            assert im.size == (2032, 2540), im.size  # 254 pixels per inch

        # ---- The editor: add a zone, move and widen it with the mouse.
        s.activate(win)
        s.press(s.wait_control(win_title, name="Edit Layout\u2026", role="push button"))
        editor_title = r"^Picture Package - Layout Editor : " + re.escape(first_layout) + "$"
        win = s.wait_window(editor_title)
        s.press(s.wait_control(win, name="Add Zone", role="push button"))
        zx = s.wait_control(win, name="Zone X", role="spin button")
        zy = s.wait_control(win, name="Zone Y", role="spin button")
        zw = s.wait_control(win, name="Zone Width", role="spin button")
        zh = s.wait_control(win, name="Zone Height", role="spin button")
        wait_until(lambda: (number(zx), number(zy), number(zw), number(zh)) == (2, 2.5, 4, 5), 10,
                   "the added zone 2, 2.5, 4, 5 in the fields")
        page = s.wait_control(win, name="Page", role="filler")
        left, top, scale = page_geometry(page)
        inch = round(scale)
        middle = (int(left + 4 * scale), int(top + 5 * scale))
        press_drag(s, middle, (middle[0] + inch, middle[1] + inch))
        wait_until(lambda: abs(number(zx) - 3) < 0.05 and abs(number(zy) - 3.5) < 0.05, 10, "the zone moved by an inch")
        corner = (int(left + (number(zx) + 4) * scale), int(top + (number(zy) + 5) * scale))
        press_drag(s, corner, (corner[0] + inch, corner[1]))
        wait_until(lambda: abs(number(zw) - 5) < 0.05 and abs(number(zh) - 5) < 0.05, 10, "the zone widened by an inch")

        # Two zones added and deleted again from the page, by Backspace and by Delete.
        for key in ("BackSpace", "Delete"):
            s.press(s.wait_control(win, name="Add Zone", role="push button"))
            wait_until(lambda: (number(zx), number(zy)) == (2, 2.5), 10, "the added zone selected")
            s.click(int(left + 4 * scale), int(top + 5 * scale), keys_follow=True)
            s.key(win, key)
            wait_until(lambda: abs(number(zx) - 3) < 0.05 and abs(number(zy) - 3.5) < 0.05, 10,
                       "%s to delete the added zone and select the moved one" % key)

        # ---- Presets: a built-in name is refused; "Passport" and "passport" both saved.
        sheet, field, ok = save_preset(s, win, first_layout, expect_ok=False)
        type_into(s, sheet, field, "Passport")
        wait_until(lambda: is_enabled(ok), 10, "OK for a new name")
        s.press(ok)
        win = s.wait_window(r"^Picture Package - Layout Editor : Passport$")
        sheet, field, ok = save_preset(s, win, "passport")
        s.press(ok)
        win = s.wait_window(r"^Picture Package - Layout Editor : passport$")
        # The program writes a preset through a hidden file it then renames: a preset not
        # yet whole is no preset file.
        def preset_files():
            return sorted(n for n in os.listdir(presets) if not n.startswith("."))
        wait_until(lambda: len(preset_files()) == 2, 10,
                   lambda: "two preset files (the folder holds %s)" % sorted(os.listdir(presets)))
        read = sorted(archived_layout(os.path.join(presets, n)) for n in preset_files())
        assert [name for name, _ in read] == ["Passport", "passport"], read
        for name, zones in read:
            x, y, w, h = zones[0]
            assert abs(x - 3) < 0.05 and abs(y - 3.5) < 0.05 and abs(w - 5) < 0.05 and abs(h - 5) < 0.05, (name, zones)

        # ---- A preset that cannot be written: its error, and Done keeps the edit as Custom.
        s.press(s.wait_control(win, name="Add Zone", role="push button"))
        kept = os.path.join(s.work, "kept-presets")
        if os.geteuid() == 0:
            # Permissions do not bind the superuser: a plain file stands where the folder was.
            shutil.move(presets, kept)
            with open(presets, "w") as f:
                f.write("not a folder")
        else:
            os.chmod(presets, 0o555)
        sheet, field, ok = save_preset(s, win, "Locked")
        s.press(ok)
        s.key(s.wait_control(name="The preset could not be saved.", timeout=30), "Return")
        wait_until(lambda: s.control(name="The preset could not be saved.") is None, 30, "the alert to close")
        s.activate(win)
        s.press(s.wait_control(win, name="Done", role="push button"))
        win = s.wait_window(win_title)
        layout = labelled(s, win_title, "Layout:", "combo box")
        wait_until(lambda: layout.get_name() == "Custom: passport", 10, "the edit kept as Custom: passport")
        if os.geteuid() == 0:
            assert os.path.isfile(presets)
            assert sorted(os.listdir(kept)) == ["Passport", "passport"], os.listdir(kept)
        else:
            os.chmod(presets, 0o755)
            assert sorted(os.listdir(presets)) == ["Passport", "passport"], os.listdir(presets)


if __name__ == "__main__":
    main(journey)
