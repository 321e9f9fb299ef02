"""Keeping rename options under a name and bringing them back, as a user meets it: in the
browser's Rename by Pattern… dialog the new name "Trip_" and a number are set, the named
settings' pop-up's "Save As…" asks for a name and "holiday" is given; the pop-up then
shows it and the settings folder holds a file "holiday" of the rename settings' type
(its Finder information, read with Python's os.getxattr, says 'renx'). Cancel renames
nothing. Shown again, with the new name changed to "Other_", choosing "holiday" in the
pop-up brings "Trip_" and the number back; Delete removes the file and the entry."""

import os
import re

import photos
from journey import Session, is_checked, main, text, wait_until
from rename_by_pattern_journey import fill


def choose_entry(s, dialog, shown, steps):
    """Opens the named settings' pop-up, found by the entry it shows (a pop-up's
    accessible name is its chosen entry), and moves down the given steps from its first
    entry."""
    s.open_popup(s.wait_control(dialog, name=re.escape(shown), role="combo box"))
    s.key(None, "Home", *(["Down"] * steps), "Return")


def open_rename(s, browser, count):
    """Selects every photo and opens the rename dialog. The command is off while nothing
    is selected, and a ctrl+a that reached the grid before it held its photos selected
    nothing: the caption is waited on to name them all selected before the menu."""
    s.key(browser, "ctrl+a")
    s.wait_control(browser, name=r"Items .*\(#%d\) selected of %d items" % (count, count), role="label")
    s.menu(browser, "File", "Rename by Pattern\u2026")
    return s.wait_window("^Rename$")


def journey():
    with Session(accessibility=True) as s:
        folder = os.path.join(s.home, "Pictures", "trip")
        names = photos.camera_folder(folder, 3, (160, 120), distinct=3)
        settings = os.path.join(s.env()["XDG_DATA_HOME"], "Ordalith", "Rename")
        saved = os.path.join(settings, "holiday")

        app = s.launch("-browser", folder)
        browser = s.wait_window("^trip$")
        wait_until(lambda: s.control(browser, role="menu bar", menus=True), 30, "the browser's menus")
        # The grid takes the keys once a photo of it is clicked; a click before it showed
        # its photos left the keys to another pane.
        photos.click_first_thumbnail(s, browser, count=len(names))

        dialog = open_rename(s, browser, len(names))
        fill(s, s.wait_control(dialog, name="renameNewName", role="text"), "Trip_")
        number = s.wait_control(dialog, name="Add a number", role="check box")
        s.press(number)
        wait_until(lambda: is_checked(number), 10, "Add a number checked")

        # Save As…, the second entry while no named setting exists (Save and Delete are off).
        choose_entry(s, dialog, "No Named Setting", 1)
        ask = s.wait_window("^Save Settings As$")
        s.type(ask, "holiday")
        s.key(ask, "Return")
        s.wait_no_window("^Save Settings As$")
        wait_until(lambda: os.path.isfile(saved), 20, "the named setting's file")
        s.wait_control(dialog, name="holiday", role="combo box")  # the pop-up shows it
        finder = os.getxattr(saved, "user.com.apple.FinderInfo")
        assert finder[:4] == b"renx", "the file's type is %r" % finder[:4]
        with open(saved, "rb") as f:
            assert b"Trip_" in f.read(), "the saved setting lacks the new name"

        s.press(s.wait_control(dialog, name="Cancel", role="push button"))
        s.wait_no_window("^Rename$")
        assert sorted(os.listdir(folder)) == sorted(names), "Cancel renamed: %s" % os.listdir(folder)

        dialog = open_rename(s, browser, len(names))
        field = s.wait_control(dialog, name="renameNewName", role="text")
        fill(s, field, "Other_")
        number = s.wait_control(dialog, name="Add a number", role="check box")
        s.press(number)
        wait_until(lambda: not is_checked(number), 10, "Add a number unchecked")
        # The named entries stand above the fixed ones: "holiday" is the first.
        choose_entry(s, dialog, "No Named Setting", 0)
        wait_until(lambda: text(field) == "Trip_", 20, "the new name loaded back")
        wait_until(lambda: is_checked(number), 10, "the number loaded back")

        # Delete: holiday, No Named Setting, Save As…, Save, Delete.
        choose_entry(s, dialog, "holiday", 4)
        wait_until(lambda: not os.path.exists(saved), 20, "the named setting deleted")
        s.press(s.wait_control(dialog, name="Cancel", role="push button"))
        s.wait_no_window("^Rename$")

        photos.quit_program(s, browser, app)


if __name__ == "__main__":
    main(journey)
