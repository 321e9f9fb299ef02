"""Preferences of the Open > Tools, Slide Show > Transitions and Save > Formats sections
changed through the real Preferences window over an image window, each section opened
from the window's page buttons and outline: the ImageMagick resolution and the
transitions' speed typed, every transition unticked with Select None and every save
format offered with Select All. OK stores them (plistutil reads the preferences file, and
plistlib the archived set of transitions inside it); after a quit and a relaunch each
section shows its value, and all of them changed again and Cancel pressed leave the
preferences file byte for byte as it was. The formats offered are those the Save As
panel's format menu lists (read on the accessibility bus): the factory's few before, every
format of the section's table after."""

import os
import plistlib
import re

from PIL import Image

from journey import Session, idle_before, is_checked, main, stored_preferences, text, type_into, wait_until
from preferences_sections_journey import PAGES, check_unchanged, file_state, open_preferences, quit_program

RESOLUTION = "ImageMagick resolution (dpi):"
# The formats of the Save > Formats table that Save As never lists, offered or not.
NEVER_LISTED = {"PNS": "the stereo PNG has no writer yet"}


def show_section(s, page, section):
    """The section shown by its page's button and its row of the outline."""
    s.press(s.wait_control(PAGES, name="^%s$" % page))
    prefs = s.wait_window("^%s$" % page)
    s.press(s.wait_control(prefs, name="^%s$" % section))
    return prefs


def ticks(s, prefs, role):
    """The tick of each checkable row shown: the transitions' list items or the save
    formats' Offered cells."""
    rows = [c for c in s.controls(prefs, role=role) if c.get_name() == "" or role == "list item"]
    return [is_checked(c) for c in rows]


def format_names(s, prefs):
    """The names of the save formats' table, row by row (each row's Offered cell, its name,
    its extension)."""
    cells = [c.get_name() for c in s.controls(prefs, role="table cell")]
    return [cells[i + 1] for i in range(len(cells) - 1) if cells[i] == ""]


def type_field(s, prefs, name, value, shown):
    field = s.wait_control(prefs, name=re.escape(name), role="text")
    type_into(s, prefs, field, value)
    wait_until(lambda: text(field) == shown, 10, "%r to show %r" % (name, shown))


def field_text(s, prefs, name):
    return text(s.wait_control(prefs, name=re.escape(name), role="text"))


def save_as_formats(s, win):
    """The formats the Save As panel's format menu lists, Show All Formats left out; the
    panel closed again."""
    s.key(win, "ctrl+shift+s")
    panel = s.wait_window("^Save As$")

    def listed():
        for combo in s.controls(panel, role="combo box"):
            for i in range(combo.get_child_count()):
                menu = combo.get_child_at_index(i)
                names = [menu.get_child_at_index(j).get_name() for j in range(menu.get_child_count())]
                if "Show All Formats" in names:
                    return [n for n in names if n != "Show All Formats"]
        return None
    formats = wait_until(listed, 10, "the Save As panel's format menu")
    s.key(panel, "Escape")
    s.wait_no_window("^Save As$")
    return formats


def transitions_chosen(stored):
    """How many transitions the archived index set of the preferences file holds."""
    archive = plistlib.loads(stored["ODSlideShowSelectedTransitions"])
    sets = [o for o in archive["$objects"] if isinstance(o, dict) and "NSRangeCount" in o]
    assert len(sets) == 1, archive
    return sets[0]["NSRangeCount"]


def journey():
    with Session(accessibility=True) as s:
        picture = os.path.join(s.work, "plain.png")
        Image.new("RGB", (64, 48), (160, 90, 40)).save(picture)
        app = s.launch(picture)
        win = s.wait_window(r"plain\.png")
        factory_formats = save_as_formats(s, win)

        open_preferences(s, win)
        prefs = show_section(s, "Open", "Tools")
        assert field_text(s, prefs, RESOLUTION) == "72"
        type_field(s, prefs, RESOLUTION, "150", "150")
        prefs = show_section(s, "Slide Show", "Transitions")
        assert field_text(s, prefs, "Speed") == "3.5"
        type_field(s, prefs, "Speed", "2", "2.0")
        assert all(ticks(s, prefs, "list item")), "a transition is unticked at first"
        s.press(s.wait_control(prefs, name="Select None", role="push button"))
        wait_until(lambda: not any(ticks(s, prefs, "list item")), 10, "every transition unticked")
        prefs = show_section(s, "Save", "Formats")
        # The section shows before its table is filled: its rows are read once they are
        # there, a name beside each tick, and the same on two reads.
        read = []

        def formats_shown():
            read.append((ticks(s, prefs, "table cell"), format_names(s, prefs)))
            shown, names = read[-1]
            return shown and len(names) == len(shown) and read[-2:] == [read[-1]] * 2 and read[-1]

        offered, table = wait_until(formats_shown, 30, "the Formats table's rows",
                                    doomed=idle_before(s, formats_shown, "the Formats table's rows"))
        assert offered and not all(offered), "the factory offers every save format or none: %s" % offered
        assert len(factory_formats) == offered.count(True), \
            "Save As lists %d formats, the Save > Formats section offers %d: %s" % (
                len(factory_formats), offered.count(True), factory_formats)
        s.press(s.wait_control(prefs, name="Select All", role="push button"))
        wait_until(lambda: all(ticks(s, prefs, "table cell")), 10, "every save format offered")
        s.press(s.wait_control(PAGES, name="OK", role="push button"))
        s.wait_no_window(PAGES)

        def wrong():
            stored = stored_preferences(s)
            found = {"open imagemagick density": stored.get("open imagemagick density"),
                     "ODSlideShowTransitionSpeed": stored.get("ODSlideShowTransitionSpeed"),
                     "transitions": "ODSlideShowSelectedTransitions" in stored and transitions_chosen(stored),
                     "formats": {k: v for k, v in stored.items() if k.startswith("ODSaveFormatActive_")}}
            want = {"open imagemagick density": 150, "ODSlideShowTransitionSpeed": 2.0, "transitions": 0}
            bad = {k: v for k, v in found.items() if k in want and v != want[k]}
            # Each format not offered at first is stored offered, and none is stored not.
            formats = found["formats"]
            if not all(formats.values()) or len(formats) < offered.count(False):
                bad["formats"] = "%d stored offered, %s not, %d to be offered" % (
                    sum(formats.values()), [k for k, v in formats.items() if not v], offered.count(False))
            return bad
        try:
            wait_until(lambda: not wrong(), 30, "every setting stored")
        except TimeoutError:
            print("stored wrongly:", wrong())
            raise
        formats = save_as_formats(s, win)
        missing = sorted(set(table) - set(formats) - set(NEVER_LISTED))
        assert not missing and set(formats) <= set(table), \
            "Save > Formats: every format offered, Save As lists %d of the section's %d, not %s: %s" % (
                len(formats), len(table), missing, formats)
        quit_program(s, win, app)
        assert not wrong(), "stored wrongly after the quit: %s" % wrong()

        app = s.launch(picture)
        win = s.wait_window(r"plain\.png")
        open_preferences(s, win)
        prefs = show_section(s, "Open", "Tools")
        assert field_text(s, prefs, RESOLUTION) == "150", field_text(s, prefs, RESOLUTION)
        prefs = show_section(s, "Slide Show", "Transitions")
        assert field_text(s, prefs, "Speed") == "2.0", field_text(s, prefs, "Speed")
        assert not any(ticks(s, prefs, "list item")), "a transition is ticked after the relaunch"
        prefs = show_section(s, "Save", "Formats")
        assert all(ticks(s, prefs, "table cell")), "a save format is not offered after the relaunch"
        s.press(s.wait_control(PAGES, name="Cancel", role="push button"))
        s.wait_no_window(PAGES)

        # The window closed once notes where it stood; everything changed and Cancel leave
        # the file as it was.
        state = file_state(s)
        open_preferences(s, win)
        prefs = show_section(s, "Open", "Tools")
        type_field(s, prefs, RESOLUTION, "300", "300")
        prefs = show_section(s, "Slide Show", "Transitions")
        type_field(s, prefs, "Speed", "4", "4.0")
        s.press(s.wait_control(prefs, name="Select All", role="push button"))
        prefs = show_section(s, "Save", "Formats")
        s.press(s.wait_control(prefs, name="Select Most Used", role="push button"))
        s.press(s.wait_control(PAGES, name="Cancel", role="push button"))
        s.wait_no_window(PAGES)
        check_unchanged(s, state)
        quit_program(s, win, app)
        print("three sections' settings stored and shown after a relaunch; Cancel left the file as it was")


if __name__ == "__main__":
    main(journey)
