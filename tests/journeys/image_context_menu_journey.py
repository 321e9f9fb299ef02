"""The image's context menu: a secondary click in the picture opens it, and its Copy Path
(chosen by its mnemonic) puts the file's path on the desktop's clipboard, as xclip reads it."""

import os

from journey import Session, full_size, main, require_tools, wait_until


def journey():
    from PIL import Image
    require_tools("xclip")
    side = 800 if full_size() else 300
    with Session() as s:
        path = os.path.join(s.work, "menu picture.png")
        Image.new("RGB", (side, side), (90, 160, 200)).save(path)
        s.launch(path)
        win = s.wait_front_window(r"menu picture\.png")
        x, y, w, h = s.geometry(win)
        shown = len(s.app_windows())
        s.hold_at(x + w // 2, y + h // 2, lambda: len(s.app_windows()) > shown, "the context menu", 30, button=3)
        # Copy Path answers its mnemonic.
        s.run(["xdotool", "key", "p"])
        wait_until(lambda: s.run(["xclip", "-o", "-selection", "clipboard"], check=False).strip() == path, 30,
                   "the path on the clipboard")


if __name__ == "__main__":
    main(journey)
