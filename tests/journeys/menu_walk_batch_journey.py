"""The batch window (the browser's Convert and Modify) on a folder of three small photos:
each item of its menu bar chosen in turn on a fresh window shows an effect or is
disabled, and the program stays up. (The Batch button's pop-up of Open, Append and Save
is not walked: the accessibility bus lists no pop-up menu that is not a menu bar's.) Its
behaviour does not depend on the pictures' size or count."""

from journey import main, require_tools
from menu_walk import walk_browser
from menu_walk_effects import BATCH

KNOWN = {}


def enter(s, browser):
    s.menu(browser, "View", "Convert and Modify\u2026")
    s.wait_control("^Convert and Modify$", name="Convert", role="push button", timeout=60)
    return "^Convert and Modify$"


def journey():
    require_tools("xclip")
    walk_browser("batch window", enter=enter, known=KNOWN, expect=BATCH)


if __name__ == "__main__":
    main(journey)
