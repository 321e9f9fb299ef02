"""A number typed into a field of the composer is one step of Edit > Undo, pressed as Ctrl+Z
wherever the focus went: over a folder of three photos opened in the composer from the
browser, the crop's width and the brightness are typed and taken by Return (the field
keeps the focus), the crop's height is typed and taken by Tab (the next control has it).
Each field shows the typed number, and after Ctrl+Z the number it had before, read over
the accessibility bus as a screen reader reads it."""

import re

from adjustments_composer_journey import make_folder, composer_on_folder, scroll_into_view
from journey import Session, is_enabled, main, replace_text, text, wait_until

# (field, what is typed, the key that takes it)
ROWS = (
    ("Crop Width", "100", "Return"),
    ("Crop Height", "70", "Tab"),
    ("Brightness Value", "25", "Return"),
)


def number(shown):
    found = re.search(r"-?\d+(?:[.,]\d+)?", shown or "")
    return float(found.group(0).replace(",", ".")) if found else None


def journey():
    with Session(accessibility=True) as s:
        folder, _ = make_folder(s, 3, (240, 180))
        app, browser, composer, shots = composer_on_folder(s, folder)
        gone = lambda: "the program ended" if app.poll() is not None else None
        crop_tool = s.wait_control(composer, name="Crop Tool")
        wait_until(lambda: is_enabled(crop_tool), 120, "the Crop Tool once the photo loaded", interval=0.2,
                   doomed=gone)

        for name, typed, key in ROWS:
            field = scroll_into_view(s, composer, name)
            before = number(text(field))
            assert before is not None and before != float(typed), "%s shows %r before the edit" % (name, text(field))
            replace_text(s, field, typed, window=composer, expect=False)
            s.key(None, key)
            wait_until(lambda: number(text(field)) == float(typed), 10,
                       lambda: "%s to show the typed %s (it shows %r)" % (name, typed, text(field)), doomed=gone)
            s.key(None, "ctrl+z")
            # The step is taken back at once: a field still showing the typed number a few
            # seconds later was not undone.
            wait_until(lambda: number(text(field)) == before, 5,
                       lambda: "%s to show %g again after Ctrl+Z, the number taken by %s (it shows %r)" % (
                           name, before, key, text(field)), doomed=gone)
        app.kill()
        app.wait()


if __name__ == "__main__":
    main(journey)
