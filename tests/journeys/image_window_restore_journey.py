"""The image windows open at Quit come back at the next launch that opens no file: a
picture zoomed in with Ctrl+= twice, the program quit (Ctrl+Q), the kept note read with
plistlib (the picture's path and both zoom factors), the program started again without a
file: the picture's window opens at the zoom it had. Closed with Ctrl+W and quit, the
window is forgotten: the next launch opens none, and the note is gone."""

import os
import plistlib
import re

from journey import Session, main, text, wait_until


def shown_zoom(s, win):
    field = s.control(win, role="text", index=0)
    value = text(field) or "" if field is not None else ""
    m = re.match(r"\s*([0-9]+(?:[.,][0-9]+)?)\s*%", value)
    return float(m.group(1).replace(",", ".")) if m else None


def kept_windows(s):
    path = os.path.join(s.home, ".local", "state", "Ordalith", "ImageWindows.plist")
    if not os.path.exists(path):
        return []
    with open(path, "rb") as f:
        return [entry["state"] for entry in plistlib.load(f)]


def journey():
    from PIL import Image
    with Session(accessibility=True) as s:
        picture = os.path.join(s.work, "kept.png")
        Image.new("RGB", (320, 240), (30, 120, 200)).save(picture)
        app = s.launch(picture)
        win = s.wait_window(r"^kept\.png")
        s.activate(win)
        start = wait_until(lambda: shown_zoom(s, win), 30, "the zoom shown")
        s.key(win, "ctrl+equal")
        wait_until(lambda: (shown_zoom(s, win) or start) > start, 30, "the first zoom step")
        middle = shown_zoom(s, win)
        s.key(win, "ctrl+equal")
        wait_until(lambda: (shown_zoom(s, win) or middle) > middle, 30, "the second zoom step")
        zoom = shown_zoom(s, win)

        s.key(win, "ctrl+q")
        assert s.wait_exit(app, 60) == 0
        kept = kept_windows(s)
        assert len(kept) == 1, kept
        assert os.path.realpath(kept[0]["ODUIPreservationImagePath"]) == os.path.realpath(picture), kept
        assert abs(kept[0]["UIPreservationDisplayXFactor"] * 100 - zoom) < 0.6, (kept, zoom)
        assert abs(kept[0]["UIPreservationDisplayYFactor"] * 100 - zoom) < 0.6, (kept, zoom)

        app = s.launch()
        win = s.wait_window(r"^kept\.png", 60)
        wait_until(lambda: shown_zoom(s, win) is not None and abs(shown_zoom(s, win) - zoom) < 0.6, 30,
                   "the kept zoom %.1f %% (shown: %s)" % (zoom, shown_zoom(s, win)))

        s.activate(win)
        s.key(win, "ctrl+w")
        s.wait_no_window(r"^kept\.png")
        wait_until(lambda: kept_windows(s) == [], 30, "the note forgotten")
        # With no window left the program shows its menu window, which quits it.
        menu = wait_until(lambda: (s.app_windows() or [None])[0], 30, "the menu window")
        s.key(menu, "ctrl+q")
        assert s.wait_exit(app, 60) == 0

        # The next launch is done once its menu window shows (after the restoration): no
        # picture window came with it.
        app = s.launch()
        wait_until(lambda: s.app_windows(), 60, "the menu window of the next launch")
        assert not s.windows(r"^kept\.png"), "the closed window came back"
        s.key(s.app_windows()[0], "ctrl+q")
        assert s.wait_exit(app, 60) == 0


if __name__ == "__main__":
    main(journey)
