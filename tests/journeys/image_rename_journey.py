"""Renaming the image's file from its window: the context menu's Rename… (its mnemonic R) opens a dialog
with the present name; a name with a folder in it ("../x.png") is refused with a note and
the file stays; a plain name renames the file (ls) and the window's title follows."""

import os

from journey import Session, idle_before, main, replace_text, wait_until


def rename_to(s, win, name):
    x, y, w, h = s.geometry(win)
    shown = len(s.app_windows())
    s.hold_at(x + w // 2, y + h // 2, lambda: len(s.app_windows()) > shown, "the context menu", 30, button=3)
    # Rename… answers its mnemonic.
    s.run(["xdotool", "key", "r"])
    dialog = s.wait_window("^Rename$")
    field = s.wait_control("^Rename$", role="text")
    replace_text(s, field, name)
    s.key(dialog, "Return")
    s.wait_no_window("^Rename$")


def journey():
    from PIL import Image
    with Session(accessibility=True) as s:
        path = os.path.join(s.work, "before.png")
        Image.new("RGB", (200, 150), (70, 130, 180)).save(path)
        s.launch(path)
        win = s.wait_front_window(r"^before\.png")

        shown = set(s.app_windows())
        rename_to(s, win, "../x.png")
        note = wait_until(lambda: [w for w in s.app_windows() if w not in shown], 30, "the note refusing the name")
        s.key(note[0], "Return")
        wait_until(lambda: note[0] not in s.app_windows(), 30, "the note to close")
        assert os.path.exists(path), "the file moved on a refused name"
        assert not os.path.exists(os.path.join(os.path.dirname(s.work), "x.png")), "a file left its folder"

        rename_to(s, win, "after.png")
        renamed = lambda: os.path.exists(os.path.join(s.work, "after.png"))  # noqa: E731
        wait_until(renamed, 30, "the renamed file", doomed=idle_before(s, renamed, "the renamed file"))
        assert sorted(os.listdir(s.work)) == ["after.png"], "the folder holds %s" % os.listdir(s.work)
        s.wait_title(win, r"^after\.png")


if __name__ == "__main__":
    main(journey)
