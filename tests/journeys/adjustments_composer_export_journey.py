"""The composer's Export… with a custom preset into a new folder: the composer opened from
the browser on a folder of photos; Export… opens the export dialog, its Manage Presets…
sheet adds a preset, the Edit Preset… sheet names it, sends it into a folder chosen in the
folder panel, as PNG scaled to 200 pixels wide. OK exports every photo of the strip's
selection (the shown one): Pillow reads a PNG 200 wide in the new folder, and the end notice
is said on the journey's session bus (dbus-monitor). The stored preset list survives a
restart byte for byte: the dialog shown again lists the preset and, closed, writes the same
file."""

import os

from PIL import Image

from adjustments_composer_journey import make_folder, open_in_composer
from journey import (Session, extents, fill_folder_panel, full_size, idle_before, is_enabled, is_showing, main,
                     require_tools, serve_on_session_bus, type_into, wait_until)
import photos
from quick_convert_journey import NOTIFICATION_SERVER

PRESETS = os.path.join(".local", "share", "Ordalith", "ExportPresets", "CustomPresets.ExportPresetList")


def shown_windows(s):
    return set(s.run(["xdotool", "search", "--onlyvisible", "--classname", "."], check=False).split())


def open_popup(s, control):
    """Clicks the control and waits for the pop-up window it opens (which then has the keys:
    no window is activated while it is up, since that would close it)."""
    s.open_popup(control, timeout=10)


def choose_in_combo(s, window, combo, key):
    """Opens the pop-up by a click and picks an item with the key (End, Up ...)."""
    open_popup(s, combo)
    s.key(None, key)
    s.key(None, "Return")


def menu_by_keys(s, window, button, *keys):
    """Opens the button's menu by a click and walks it with the keys (Up and Down pass over
    separators and disabled items; the first Up from the opened menu lands on its last
    item, the first Down on its first), then takes the item with Return."""
    open_popup(s, button)
    for k in keys:
        s.key(None, k)
    if os.environ.get("OD_DEBUG_SHOTS"):
        s.screenshot(os.path.join(s.dir, "menu-%s.png" % "-".join(keys)))
    s.key(None, "Return")


def open_export_dialog(s, composer):
    s.activate(composer)
    button = wait_until(lambda: (lambda b: b if b is not None and is_enabled(b) else None)(
        s.control(composer, name="Export\u2026", role="push button")), 60, "Export\u2026 enabled")
    s.press(button)
    return s.wait_window("^Export$", timeout=60)


def journey():
    require_tools("dbus-monitor", "gdbus")
    count = 3
    size = (640, 480) if full_size() else (240, 180)
    with Session(accessibility=True) as s:
        folder, names = make_folder(s, count, size)
        target = os.path.join(s.work, "exported")
        os.makedirs(target)
        told = serve_on_session_bus(s, "org.freedesktop.Notifications", NOTIFICATION_SERVER,
                                    "org.freedesktop.Notifications")
        app = s.launch("-browser", folder)
        browser = s.wait_window("^photos$")
        shots = os.path.join(s.dir, "shots")
        os.makedirs(shots)
        composer = open_in_composer(s, browser, shots)

        dialog = open_export_dialog(s, composer)
        # The presets pop-up is titled with the selected preset: None, Manage Presets…,
        # Edit Preset… (off with None selected), Restore Defaults.
        menu_by_keys(s, dialog, s.wait_control(dialog, name="None", role="push button"), "Up", "Up")
        manager = s.wait_window("Export Presets", timeout=30)
        s.press(s.wait_control(manager, name="Add", role="push button"))
        s.press(s.wait_control(manager, name="OK", role="push button"))
        wait_until(lambda: not s.windows("Export Presets"), 30, "the manager sheet to close")
        added = s.wait_control(dialog, name="New Export Preset", role="push button")
        menu_by_keys(s, dialog, added, "Up", "Up")
        editor = s.wait_window("Edit Export Preset", timeout=30)
        type_into(s, editor, s.wait_control(editor, name="Preset Name", role="text"), "Web 200")
        # Pop-ups are named by what they show.
        choose_in_combo(s, editor, s.wait_control(editor, name="Select Later", role="combo box"), "Up")
        folder_popup = wait_until(lambda: (lambda c: c if c is not None and is_enabled(c) else None)(
            s.control(editor, name="photos", role="combo box")), 30, "the folder pop-up enabled")
        choose_in_combo(s, editor, folder_popup, "Home")  # "Choose…" heads the list
        panel = s.wait_window("Select a Folder: Export", timeout=30)
        fill_folder_panel(s, panel, "Select a Folder: Export", target)
        # The format pop-up lists the formats by name. The bus does not list a pop-up's
        # items, so they are taken from the top with the keys, one further each pass, until
        # the button shows PNG.
        button = s.wait_control(editor, name="JPEG|JPEG 2000", role="push button")
        for downs in range(1, 30):
            if button.get_name() == "PNG":
                break
            shown = button.get_name()
            before = shown_windows(s)
            menu_by_keys(s, editor, button, *(["Down"] * downs))
            wait_until(lambda: not (shown_windows(s) - before), 10, "the format pop-up to close", interval=0.1)
            # The first item may be the format already shown; any later one is another.
            if downs > 1:
                wait_until(lambda: button.get_name() != shown, 10, "the format %d down to be chosen" % downs)
        assert s.control(editor, name="PNG", role="push button") is not None, "PNG was not chosen"
        choose_in_combo(s, editor, s.wait_control(editor, name="percent", role="combo box"), "Down")
        s.wait_control(editor, name="pixels", role="combo box")
        type_into(s, editor, s.wait_control(editor, name="Width", role="text"), "200")
        s.press(s.wait_control(editor, name="OK", role="push button"))
        wait_until(lambda: not s.windows("Edit Export Preset"), 30, "the edit sheet to close")
        wait_until(lambda: s.control(dialog, name="Web 200", role="push button") is not None, 30,
                   "the preset pop-up titled Web 800")
        s.press(s.wait_control(dialog, name="OK", role="push button"))

        def pngs():
            return sorted(n for n in os.listdir(target) if n.endswith(".png") and not n.startswith("."))
        idle = idle_before(s, lambda: pngs(), "the exported PNG")
        wait_until(lambda: len(pngs()) == 1, 300, "the exported PNG", interval=0.5,
                   doomed=lambda: "%d PNGs exported, not one: %s" % (len(pngs()), pngs()) if len(pngs()) > 1 else idle())
        with Image.open(os.path.join(target, pngs()[0])) as im:
            assert im.format == "PNG" and im.size[0] == 200, "exported %s %s" % (im.format, im.size)
        assert pngs()[0] == "A00.png", pngs()
        wait_until(lambda: told("member=Notify", "Export", "have been exported", folder), 60,
                   "the notice \"Export\" on the session bus")

        stored = os.path.join(s.home, PRESETS)
        with open(stored, "rb") as f:
            before = f.read()
        photos.quit_program(s, browser, app)

        # After a restart the dialog lists the preset; closing it writes the same bytes.
        app = s.launch("-browser", folder)
        browser = s.wait_window("^photos$")
        composer = open_in_composer(s, browser, shots)
        dialog = open_export_dialog(s, composer)
        s.wait_control(dialog, name="Web 200", role="push button")
        s.press(s.wait_control(dialog, name="Cancel", role="push button"))
        wait_until(lambda: not s.windows("^Export$"), 30, "the dialog to close")
        with open(stored, "rb") as f:
            after = f.read()
        assert after == before, "the preset list changed over a restart"
        photos.quit_program(s, browser, app)


if __name__ == "__main__":
    main(journey)
