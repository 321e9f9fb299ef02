"""The image window's Edit items read over AT-SPI as a screen reader reads them, with their
menu never opened, follow the state they depend on as it changes: on a fresh picture Copy,
Cut and Undo are off; after Adjust > Invert chosen from another menu Undo is on; after
Ctrl+Z Redo is on and Undo off again; after Ctrl+A Copy and Cut are on. A screen-reader
user told Cut is unavailable right after selecting everything would not try it."""

import os
import re

from PIL import Image

from journey import Session, is_enabled, main, menu_items, wait_until


def journey():
    with Session(accessibility=True) as s:
        picture = os.path.join(s.work, "states.png")
        Image.new("RGB", (120, 80), (40, 120, 200)).save(picture)
        app = s.launch(picture)
        window = s.wait_window("states")
        gone = lambda: "the program ended" if app.poll() is not None else None

        def edit_item(pattern):
            pattern_now = "^" + re.escape(s.title(window)) + "$"
            for bar in s.menu_bars(pattern_now):
                for i in range(bar.get_child_count()):
                    top = bar.get_child_at_index(i)
                    if top is None or top.get_name() != "Edit":
                        continue
                    for item in menu_items(top):
                        if item is not None and re.fullmatch(pattern, item.get_name() or ""):
                            return item
            return None

        def reads(pattern, enabled, after):
            # The item's state is taken on the turn after the change: a few seconds is
            # plenty on a loaded machine; a stale state stays stale.
            def now():
                item = edit_item(pattern)
                return item is not None and is_enabled(item) == enabled
            wait_until(now, 5, lambda: "Edit > %s to read %s after %s without its menu opened (it reads %s)" % (
                pattern.strip("^$").replace(".*", ""), "enabled" if enabled else "disabled", after,
                "nothing" if edit_item(pattern) is None else
                ("enabled" if is_enabled(edit_item(pattern)) else "disabled")), doomed=gone)

        wait_until(lambda: edit_item("^Copy$") is not None, 30, "Edit > Copy on the accessibility bus", doomed=gone)
        for item in ("^Copy$", "^Cut$", "^Undo.*"):
            reads(item, False, "the picture opened")
        before = s.title(window)
        s.menu(window, "Adjust", "Invert")
        wait_until(lambda: s.title(window) != before, 30, lambda: "the title to show the edit (%r)" % s.title(window),
                   doomed=gone)
        reads("^Undo.*", True, "Adjust > Invert")
        s.key(window, "ctrl+z")
        reads("^Redo.*", True, "Ctrl+Z")
        reads("^Undo.*", False, "Ctrl+Z")
        s.key(window, "ctrl+a")
        for item in ("^Copy$", "^Cut$"):
            reads(item, True, "Ctrl+A")
        app.kill()
        app.wait()


if __name__ == "__main__":
    main(journey)
