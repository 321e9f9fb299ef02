"""File > Auto Convert…: a preset made with clicks (+, the watched and destination
folders chosen in their panels, format PNG, a Scale 50 % function added in the
add-function dialog, watching on, the switch on) converts every photo put into the
watched folder exactly once: the copied JPEGs and one written slowly in 64 KiB chunks
arrive as PNGs of half their size (Pillow), the slow one whole, and the log shows one
line per file. Started again with automatic conversion on, the program converts a new
file without the manager being opened."""

import os
import shutil
import time

from PIL import Image

from journey import (Session, extents, fill_folder_panel, full_size, is_checked, main, quit_doom, replace_text,
                     text, type_into, wait_until)

# Camera-size photos; two dozen landing at once are a burst as a card's copy is, and each
# is converted on its own, so a larger folder adds time and nothing the verdict sees.
COUNT, SIZE = (24, (4000, 3000)) if full_size() else (4, (400, 300))
MANAGER = "^Auto Convert$"
EDITOR = "^Edit Auto Convert Preset$"
ADD_DIALOG = "^Add Batch Function$"


def double_click(s, control):
    x, y, w, h = extents(control)
    s.click(x + w // 2, y + h // 2)
    s.run(["xdotool", "click", "--repeat", "2", "--delay", "80", "1"])


def choose_folder(s, index, title, path):
    s.press(s.wait_control(EDITOR, name="Choose\u2026", role="push button", index=index))
    panel = wait_until(lambda: s.windows(title), 60, title, interval=0.3)[0]
    fill_folder_panel(s, panel, title, path)


def pngs(folder):
    return sorted(n for n in os.listdir(folder) if n.endswith(".png"))


def whole_png(path, size):
    try:
        with Image.open(path) as image:
            image.load()
            return image.size == size
    except Exception:  # noqa: BLE001 - a file still being written is not there yet
        return False


def made_folders(s):
    """The watched folder, the destination and a staging folder the pictures are made
    in before they are dropped into the watched one."""
    folders = [os.path.join(s.work, name) for name in ("watched", "out", "staging")]
    for folder in folders:
        os.makedirs(folder)
    return folders


def open_new_preset(s):
    """Starts the program, opens File > Auto Convert… and its editor for a new preset;
    answers the program's window, the manager's and the editor's."""
    s.launch()
    win = s.wait_window("^Ordalith$")
    s.activate(win)
    s.menu(win, "File", "Auto Convert\u2026")
    manager = s.wait_window(MANAGER)
    s.press(s.wait_control(MANAGER, name="\\+", role="push button"))
    return win, manager, s.wait_window(EDITOR)


def choose_png(s):
    """PNG from the editor's format menu."""
    s.choose_clicked(s.wait_control(EDITOR, role="combo box"), "PNG")


def journey():
    with Session(accessibility=True) as s:
        watched, out, staging = made_folders(s)
        first = os.path.join(staging, "photo_000.jpg")
        Image.new("RGB", SIZE, (30, 120, 200)).save(first, quality=90)
        for i in range(1, COUNT):
            shutil.copyfile(first, os.path.join(staging, "photo_%03d.jpg" % i))
        half = (SIZE[0] // 2, SIZE[1] // 2)

        win, manager, editor = open_new_preset(s)
        choose_folder(s, 0, "^Watched Folder$", watched)
        choose_folder(s, 1, "^Destination Folder$", out)
        choose_png(s)
        # Scale 50 %, found in the catalogue and added with a double click.
        s.press(s.wait_control(EDITOR, name="Add Function\u2026", role="push button"))
        dialog = s.wait_window(ADD_DIALOG)
        field = s.wait_control(ADD_DIALOG, role="text")
        replace_text(s, field, "Scale", window=dialog, expect=False)
        item = wait_until(lambda: next((c for c in s.controls(ADD_DIALOG, name="Scale") if c.get_role_name() in
                                        ("table cell", "tree item", "list item")), None), 30, "Scale in the catalogue")
        double_click(s, item)
        width = s.wait_control(ADD_DIALOG, name="Width:", role="text")
        type_into(s, dialog, width, "50")
        s.press(s.wait_control(ADD_DIALOG, name="OK", role="push button"))
        s.wait_no_window(ADD_DIALOG)
        s.wait_control(EDITOR, name="Scale", role="table cell")
        s.press(s.wait_control(EDITOR, name="Watch this folder", role="check box"))
        s.press(s.wait_control(EDITOR, name="OK", role="push button"))
        s.wait_no_window(EDITOR)
        switch = s.wait_control(MANAGER, name="Convert files put into the watched folders", role="check box")
        s.press(switch)
        wait_until(lambda: is_checked(s.control(MANAGER, name="Convert files put into the watched folders",
                                                role="check box")), 30, "the switch on")

        # The copies land at once; one more is written slowly, in 64 KiB chunks.
        for name in sorted(os.listdir(staging)):
            shutil.copyfile(os.path.join(staging, name), os.path.join(watched, name))
        with open(first, "rb") as f:
            data = f.read()
        slow = os.path.join(watched, "slow.jpg")
        chunk = 64 * 1024
        pause = 6.0 / max(1, (len(data) + chunk - 1) // chunk) if full_size() else 0.3
        with open(slow, "wb") as f:
            for at in range(0, len(data), chunk):
                f.write(data[at:at + chunk])
                f.flush()
                time.sleep(pause)  # the writer's pace, not a wait for the program
        expected = ["photo_%03d.png" % i for i in range(COUNT)] + ["slow.png"]
        wait_until(lambda: pngs(out) == expected and all(whole_png(os.path.join(out, n), half) for n in expected),
                   600 if full_size() else 120, "every PNG at half size", interval=0.5)
        with Image.open(os.path.join(out, "slow.png")) as image:
            image.load()
            assert image.size == half, image.size

        # One log line per file.
        s.press(s.wait_control(MANAGER, name="View Log", role="push button"))
        log = s.wait_control("^Auto Convert Log$", role="text")
        lines = wait_until(lambda: [l for l in text(log).splitlines() if l.endswith("...done.")]
                           if len([l for l in text(log).splitlines() if l.endswith("...done.")]) == COUNT + 1 else None,
                           60, "a log line per file")
        for name in ["photo_%03d.jpg" % i for i in range(COUNT)] + ["slow.jpg"]:
            assert sum(1 for l in lines if "/" + name + " with preset:" in l) == 1, name

        quitting = quit_doom(s)
        s.menu(win, "File", "Quit")
        wait_until(lambda: not s.app_windows(), 60, "the program to quit", doomed=quitting)

        # Started again: watching starts at launch.
        s.launch()
        s.wait_window("^Ordalith$")
        shutil.copyfile(first, os.path.join(watched, "later.jpg"))
        later = os.path.join(out, "later.png")
        wait_until(lambda: whole_png(later, half), 120, "later.png")


if __name__ == "__main__":
    main(journey)
