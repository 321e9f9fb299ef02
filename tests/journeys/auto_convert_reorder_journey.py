"""The auto-convert preset editor's functions reorder by drag: two Scale functions
(50 % and 25 %) added with clicks, the first dragged below the second, and after OK the
preset store (a keyed archive that Python's plistlib reads) holds them in the new
order. A drag released on the row's own gap moves nothing."""

import os
import plistlib

from auto_convert_journey import EDITOR, open_new_preset
from journey import Session, drag_with_pointer, extents, main, quit_doom, replace_text, type_into, wait_until

ADD_DIALOG = "^Add Batch Function$"


def double_click(s, control):
    x, y, w, h = extents(control)
    s.click(x + w // 2, y + h // 2)
    s.run(["xdotool", "click", "--repeat", "2", "--delay", "80", "1"])


def add_scale(s, width):
    s.press(s.wait_control(EDITOR, name="Add Function\u2026", role="push button"))
    dialog = s.wait_window(ADD_DIALOG)
    field = s.wait_control(ADD_DIALOG, role="text")
    replace_text(s, field, "Scale", window=dialog, expect=False)
    item = wait_until(lambda: next((c for c in s.controls(ADD_DIALOG, name="Scale") if c.get_role_name() in
                                    ("table cell", "tree item", "list item")), None), 30, "Scale in the catalogue")
    double_click(s, item)
    type_into(s, dialog, s.wait_control(ADD_DIALOG, name="Width:", role="text"), str(width))
    s.press(s.wait_control(ADD_DIALOG, name="OK", role="push button"))
    s.wait_no_window(ADD_DIALOG)


def drag(s, start, end):
    """A real drag from start to end (the shared drag_with_pointer: released before the
    drag began, the press would be a click on a loaded machine), then its end awaited: the
    toolkit's drag picture, a window of the program's own, gone."""
    before = set(s.app_windows())
    drag_with_pointer(s, start, end, "the function's row")
    wait_until(lambda: not (set(s.app_windows()) - before), 20, "the drag to end", interval=0.1)


def resolve(objects, value):
    return objects[value.data] if isinstance(value, plistlib.UID) else value


def stored_widths(path):
    """The widths of the preset "AutoConvert"'s functions, in list order, from the store."""
    try:
        with open(path, "rb") as f:
            archive = plistlib.load(f)
    except (OSError, plistlib.InvalidFileException):
        return None
    objects = archive["$objects"]

    def items(node):
        node = resolve(objects, node)
        return [resolve(objects, v) for v in node.get("NS.objects", [])]

    def entries(node):
        node = resolve(objects, node)
        keys = [resolve(objects, k) for k in node.get("NS.keys", [])]
        return dict(zip(keys, [resolve(objects, v) for v in node.get("NS.objects", [])]))

    root = resolve(objects, archive["$top"]["root"])
    # The shipped presets come first in a new store.
    made = [p for p in items(root) if resolve(objects, p.get("name")) == "AutoConvert"]
    if not made:
        return None
    batches = resolve(objects, made[0].get("batches"))
    if not isinstance(batches, dict):
        return None
    widths = []
    for function in items(batches):
        # The settings lie in the function's own dictionary, or under "properties".
        values = entries(function)
        if isinstance(values.get("properties"), dict):
            values = entries(values["properties"])
        widths.append(values.get("width"))
    return widths


def journey():
    with Session(accessibility=True) as s:
        store = os.path.join(s.home, ".local", "share", "Ordalith", "AutoConvert", "AutoConvert.ConvertPresetList")
        win, _, _ = open_new_preset(s)
        add_scale(s, 50)
        add_scale(s, 25)
        wait_until(lambda: len(s.controls(EDITOR, name="Scale", role="table cell")) == 2, 30, "two Scale rows")

        def rows():
            cells = sorted(s.controls(EDITOR, name="Scale", role="table cell"), key=lambda c: extents(c)[1])
            return [extents(c) for c in cells]

        first, second = rows()
        # Released in the lower half of its own row: its own gap, nothing moves.
        drag(s, (first[0] + first[2] // 2, first[1] + first[3] // 2),
             (first[0] + first[2] // 2 + 30, first[1] + first[3] - 3))
        # Then down, into the lower half of the second row: the gap after it.
        drag(s, (first[0] + first[2] // 2, first[1] + first[3] // 2),
             (second[0] + second[2] // 2, second[1] + second[3] - 3))
        s.press(s.wait_control(EDITOR, name="OK", role="push button"))
        s.wait_no_window(EDITOR)
        # The widths are stored as numbers; 25 first once the drag moved the 50 below it.
        try:
            wait_until(lambda: stored_widths(store) == [25, 50], 30, "the functions stored as 25 %, 50 %")
        except TimeoutError:
            raise AssertionError("stored widths: %r" % (stored_widths(store),)) from None
        quitting = quit_doom(s)
        s.menu(win, "File", "Quit")
        wait_until(lambda: not s.app_windows(), 60, "the program to quit", doomed=quitting)


if __name__ == "__main__":
    main(journey)
