"""The browser's menus with nothing selected, on a folder of three small photos: each item
of the menu bar chosen in turn on a fresh window shows an effect (a window or dialog, the
title, the window's picture, its name or check mark, the clipboard, a file) or is
disabled, and the program stays up. Its behaviour does not depend on the pictures' size
or count: three small ones serve.

The switches and choices of the View menu are judged by what they change where the
accessibility bus shows it: a sort by the order the item view lists the photos in (their
sizes and dates from os.stat; the dates are set against the names' order), a view mode by
the control it shows (the list's column header, the flow's caption), a filter by the
photos it leaves listed (none of the three carries a rating, a geotag or damage), the
folder tree by its place on the screen."""

import os

from journey import extents, is_showing, main, require_tools
from menu_walk import browser_fixture, shown_names, titled_enclosing_folder, walk_browser
from menu_walk_effects import BROWSER

KNOWN = {}


def fixture(folder):
    """The walk's three photos, modified last first (the first by name is the newest), so
    that an order by date is another than by name."""
    path = browser_fixture(folder)
    names = sorted(os.listdir(path))
    for i, name in enumerate(names):
        stamp = 1_700_000_000 + 3600 * (len(names) - i)
        os.utime(os.path.join(path, name), (stamp, stamp))
    return path


def _stem(name):
    return os.path.splitext(name)[0].lower()


def listed_in(order, what):
    """A check: the view lists the folder's photos in the order order(folder, names) gives."""
    def check(walk, folder):
        names = sorted(os.listdir(folder))
        wanted = [_stem(n) for n in order(folder, names)]
        shown = shown_names(walk.s, walk.win)
        shown = None if shown is None else [_stem(n) for n in shown]
        return "" if shown == wanted else "expected the photos %s (%s), the view lists %s" % (wanted, what, shown)
    return check


def _stat(field):
    return lambda folder, names: sorted(names, key=lambda n: (getattr(os.stat(os.path.join(folder, n)), field), n))


def shows(role, name, what):
    """A check: a control of that role and name shows in the browser."""
    def check(walk, folder):
        found = [c for c in walk.s.controls(walk.win, name=name, role=role, limit=4)
                 if is_showing(c) and extents(c)[2] > 0]
        return "" if found else "expected %s shown, none is" % what
    return check


def flow_caption(walk, folder):
    """The flow's caption: a label shown on the stage after the item view's entries."""
    for found in walk.s.controls(walk.win, name="Items", role="list"):
        if extents(found)[2] <= 0 or not is_showing(found):
            continue
        for i in range(found.get_child_count() - 1, -1, -1):
            c = found.get_child_at_index(i)
            if c is None or c.get_role_name() == "list item":
                break
            for j in range(c.get_child_count()):
                label = c.get_child_at_index(j)
                if label is not None and label.get_role_name() == "label" and is_showing(label):
                    return ""
    return "expected the flow's caption shown on the stage, none is"


def folders_hidden(walk, folder):
    shown = [t for t in walk.s.controls(walk.win, role="tree") if is_showing(t) and extents(t)[2] > 0]
    return "" if not shown else "expected the folder tree hidden, it shows at %s" % (extents(shown[0]),)


NONE_LISTED = listed_in(lambda folder, names: [], "none: no photo passes the filter")

STATES = {
    ('View', 'Sort By', 'Descending'): listed_in(lambda folder, names: names[::-1], "by name, last first"),
    ('View', 'Sort By', 'File Size'): listed_in(_stat("st_size"), "by size, smallest first"),
    ('View', 'Sort By', 'Modification Date'): listed_in(_stat("st_mtime"), "by modification date, oldest first"),
    ('View', 'Sort By', 'Name'): listed_in(lambda folder, names: names, "by name"),
    ('View', 'as List'): shows("push button", "Name", "the list's Name column header"),
    ('View', 'as Flow'): flow_caption,
    ('View', 'Filter by Rating', '★ or better'): NONE_LISTED,
    ('View', 'Filter by Rating', '★★★★★'): NONE_LISTED,
    ('View', 'Filter by Rating', 'Damaged Files'): NONE_LISTED,
    ('View', 'Filter by Rating', 'Files with Warnings'): NONE_LISTED,
    ('View', 'Filter by Rating', 'Geotagged only'): NONE_LISTED,
    ('View', 'Filter by Rating', 'Untagged only'): listed_in(lambda folder, names: names,
                                                             "all three: none is geotagged"),
    ('View', 'Show Folders'): folders_hidden,
    ('Go', 'Enclosing Folder'): titled_enclosing_folder,
}


def journey():
    require_tools("xclip")
    walk_browser("browser without a selection", known=KNOWN, expect=BROWSER, fixture=fixture, states=STATES)


if __name__ == "__main__":
    main(journey)
