"""Every command the program shows but cannot run here tells an assistive tool why: each
command of the program's table of commands that cannot run on this system (read from that
table's source, so that a command added there without a row here fails), and the manuals
that are neither installed nor downloadable, is found by its menu path, disabled, its
accessible description the reason the table gives; hovered, the menu shows that same text
as its tool tip (the tip's window read on the accessibility bus). Every item of the Help
menu, read from the menu as shown, either is enabled or says why in the same way. Items
that the state turns off (nothing to undo or redo, no selection, no folder to go forward
to) say which state enables them, in the words of the program's table of awaited states.
A palette's control does the same: the Layers palette's Delete Layer on a picture of one
layer is disabled, its description the layer rules' reason. The browser closes by File >
Close Window's key, Ctrl+W."""

import os
import re

from PIL import Image

from journey import Session, extents, is_enabled, is_showing, main, menu_items, require_tools, wait_until

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
SOURCE = os.path.join(ROOT, "Extensions", "Foundation", "ODUnavailableAction.cpp")
# The states that items wait for, and the sentence each item waiting for one shows.
AWAITED = os.path.join(ROOT, "Platform", "Foundation", "AwaitedState.cpp")
# The image window's rules: the change of the picture's state that enables an item.
RULES = os.path.join(ROOT, "Controllers", "ImageWindow", "ODImageWindowValidationRules.cpp")

# Items off in the state the journey starts in (a picture just opened, nothing selected
# in it, nothing done in either window, the browser at its first folder): where each is
# and the state it waits for, a case of the table of awaited states or, with "rules:", the
# flag of the picture's facts whose change enables it.
STATE_ROWS = {
    ("image", ("Edit", "Undo")): "undoStep",
    ("image", ("Edit", "Redo")): "redoStep",
    ("image", ("Edit", "Cut")): "rules:selection",
    ("browser", ("Edit", "Redo")): "redoStep",
    ("browser", ("Go", "Forward")): "browserHistoryForward",
}

# The layer commands' rules: the reason a command that needs two layers gives.
LAYER_RULES = os.path.join(ROOT, "Controllers", "ImageWindow", "ODLayerCommandRules.cpp")

# Where each command of the table is shown: the window ("image" or "browser") and the
# menu path of its item.
ROWS = {
    "showInGoogleEarth:": ("image", ("GPS", "Show in Google Earth")),
    "setCreationToModDate:": ("browser", ("Metadata", "Dates", "Creation Date from Modification Date")),
    "setJPEGCreationFileDateDependingOnEXIF:": ("browser", ("Metadata", "Dates", "Creation Date from EXIF")),
}

# The manuals: with no manuals server set and none installed, each says where to put it.
MANUALS = {
    ("Help", "Ordalith Manual"): r"This manual is not installed and no manuals server is set \(OD_MANUALS_URL\): "
                                 r"put Manual_EN\.pdf into .+/Ordalith/Documentation\.",
    ("Help", "French Reference Manual"): r"This manual is not installed and no manuals server is set "
                                         r"\(OD_MANUALS_URL\): put Manual_Reference_FR\.pdf into "
                                         r".+/Ordalith/Documentation\.",
}


def unavailable_table():
    """The table's commands and reasons, as its source writes them (adjacent literals
    joined)."""
    with open(SOURCE, encoding="utf-8") as f:
        source = f.read()
    block = re.search(r"kUnavailable\[\] = \{(.*?)\n  \};", source, re.S)
    assert block, "the table of commands that cannot run here is not in %s" % SOURCE
    table = {}
    for action, literals in re.findall(r'\{"([^"]+)",\s*((?:"(?:[^"\\]|\\.)*"\s*)+)\}', block.group(1)):
        table[action] = "".join(re.findall(r'"((?:[^"\\]|\\.)*)"', literals))
    assert table, "no command read from the table in %s" % SOURCE
    return table


def state_reason(state):
    """The sentence the program's source gives for the awaited state (or the rules' flag)."""
    if state.startswith("rules:"):
        with open(RULES, encoding="utf-8") as f:
            found = re.search(r'toggle\(&F::%s,\s*"((?:[^"\\]|\\.)*)"' % re.escape(state[6:]), f.read())
        assert found, "no reason for the picture's %s in %s" % (state[6:], RULES)
        return found.group(1)
    with open(AWAITED, encoding="utf-8") as f:
        found = re.search(r"case ODAwaitedState::%s:\s*return \"((?:[^\"\\]|\\.)*)\";" % re.escape(state), f.read())
    assert found, "no sentence for the awaited state %s in %s" % (state, AWAITED)
    return found.group(1)


def tool_tips(s):
    """The texts of the program's tool tips on the screen."""
    return [name for top, name in s._top_levels() if s.role_of(top) == "tool tip"]


def open_to(s, window, path):
    """Opens the window's menus down to the item of the path (the menus holding it shown,
    the item's own submenu not opened) and returns it."""
    s.activate(window)
    pattern = "^" + re.escape(s.title(window)) + "$"
    parent = None
    for depth, title in enumerate(path):
        def find():
            if parent is None:
                candidates = [b.get_child_at_index(i) for b in s.menu_bars(pattern) for i in range(b.get_child_count())]
            else:
                candidates = menu_items(parent)
            return next((c for c in candidates if c is not None and c.get_name() == title), None)
        item = wait_until(find, 30, "the menu item %r (its menu holds %s)" % (
            " > ".join(path[:depth + 1]),
            [c.get_name() for c in (menu_items(parent) if parent else []) if c is not None]), interval=0.1,
            doomed=lambda: s._window_ended(window))
        if depth + 1 < len(path):
            s.open_menu(item, "the menu %r shown" % " > ".join(path[:depth + 1]))
        parent = item
    return item


def check_item(s, window, path, wanted):
    """Opens the menus down to the item, checks it disabled with the wanted reason
    (a text, or a pattern) as its description, and hovers it for its tool tip."""
    shown = " > ".join(path)
    item = open_to(s, window, path)
    assert not is_enabled(item), "%s is enabled, though its command cannot run here" % shown
    description = item.get_description()
    if isinstance(wanted, re.Pattern):
        assert wanted.fullmatch(description or ""), "%s: the description %r, not /%s/" % (
            shown, description, wanted.pattern)
    else:
        assert description == wanted, "%s: the description %r, not the reason %r" % (shown, description, wanted)
    # The tip the menu shows for the item when the pointer rests on it says the same.
    x, y, w, h = extents(item)
    s.run(["xdotool", "mousemove", "--sync", str(x + w // 2), str(y + h // 2)])
    tip = wait_until(lambda: [t for t in tool_tips(s) if t] or None, 20,
                     lambda: "a tool tip over %s (tips shown: %s)" % (shown, tool_tips(s)), interval=0.1)
    assert tip == [description], "%s: the tool tip %r, its description %r" % (shown, tip, description)
    # Closed again: one Escape per menu opened, and one for the bar.
    for _ in path:
        s.key(window, "Escape")
    wait_until(lambda: not tool_tips(s) and not is_showing(item) or None, 20,
               lambda: "the menus of %s closed (tips: %s)" % (shown, tool_tips(s)), interval=0.1)


def disabled_help_items(s, window):
    """The titles of the Help menu's disabled items, read from the menu as it opens."""
    s.activate(window)
    pattern = "^" + re.escape(s.title(window)) + "$"
    bar_help = wait_until(lambda: next((b.get_child_at_index(i) for b in s.menu_bars(pattern)
                                        for i in range(b.get_child_count())
                                        if b.get_child_at_index(i) is not None
                                        and b.get_child_at_index(i).get_name() == "Help"), None),
                          30, "the Help menu on the bar", interval=0.1)
    s.open_menu(bar_help, "the Help menu shown")
    items = wait_until(lambda: [c for c in menu_items(bar_help) if c is not None and c.get_name()] or None, 20,
                       "the Help menu's items", interval=0.1)
    titles = [c.get_name() for c in items if not is_enabled(c)]
    s.key(window, "Escape")
    wait_until(lambda: not is_showing(items[0]) or None, 20, "the Help menu closed", interval=0.1)
    print("Help menu: %d items, %d disabled" % (len(items), len(titles)))
    return titles


def one_layer_reason():
    """What a layer command that needs a second layer says on a picture of one."""
    with open(LAYER_RULES, encoding="utf-8") as f:
        found = re.search(r'count < 2\) return "([^"]+)"', f.read())
    assert found, "no reason for a picture of one layer in %s" % LAYER_RULES
    return found.group(1)


def check_layers_palette(s, window):
    """Window > Layers: Delete Layer on the picture's one layer is disabled saying why."""
    s.menu(window, "Window", "Layers")
    s.wait_window("^Layers$")
    button = s.wait_control("^Layers$", name="Delete Layer", role="push button")
    assert not is_enabled(button), "Delete Layer is enabled on a picture of one layer"
    wanted = one_layer_reason()
    assert button.get_description() == wanted, "Layers > Delete Layer: the description %r, not the reason %r" % (
        button.get_description(), wanted)
    s.menu(window, "Window", "Layers")
    s.wait_no_window("^Layers$")


def journey():
    require_tools("xdotool")
    table = unavailable_table()
    assert set(table) == set(ROWS), ("commands of the table without a row here: %s; rows without a command "
                                     "there: %s" % (sorted(set(table) - set(ROWS)), sorted(set(ROWS) - set(table))))
    with Session(accessibility=True) as s:
        folder = os.path.join(s.work, "photos")
        os.makedirs(folder)
        Image.new("RGB", (320, 240), (30, 90, 160)).save(os.path.join(folder, "IMG_0001.jpg"), quality=90)
        # Wide enough for the whole menu bar.
        start = os.path.join(s.work, "start.jpg")
        Image.new("RGB", (1400, 700), (10, 120, 30)).save(start, quality=90)
        app = s.launch("-browser", folder, start)
        windows = {"image": s.wait_window("^start.jpg"),
                   "browser": s.wait_front_window("^photos$", min_width=800)}
        for action, (kind, path) in ROWS.items():
            check_item(s, windows[kind], path, table[action])
        for path, reason in MANUALS.items():
            check_item(s, windows["image"], path, re.compile(reason))
        # The Help menu as shown: each disabled item says why (a guide to install, the
        # setting that gives its address), as its description and its tool tip.
        for title in disabled_help_items(s, windows["image"]):
            check_item(s, windows["image"], ("Help", title), re.compile(r".*\S.*"))
        # Items the state turns off say which state enables them.
        for (kind, path), state in STATE_ROWS.items():
            check_item(s, windows[kind], path, state_reason(state))
        check_layers_palette(s, windows["image"])
        # The browser closes by its key.
        s.activate(windows["browser"])
        s.key(windows["browser"], "ctrl+w")
        s.wait_no_window("^photos$")
        assert app.poll() is None, "the program ended during the journey"


if __name__ == "__main__":
    main(journey)
