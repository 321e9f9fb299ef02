"""Preferences of the Open > Tools, Slide Show > Transitions and Save > Formats sections
changed through the real Preferences window over an image window, each section opened
from the window's page buttons and outline: the ImageMagick resolution and the
transitions' speed typed, every transition unticked with Select None and every save
format offered with Select All. OK stores them (plistutil reads the preferences file, and
plistlib the archived set of transitions inside it); after a quit and a relaunch each
section shows its value, and all of them changed again and Cancel pressed leave the
preferences file byte for byte as it was."""

import os
import plistlib
import re

from PIL import Image

from journey import Session, is_checked, main, stored_preferences, text, type_into, wait_until
from preferences_sections_journey import PAGES, check_unchanged, file_state, open_preferences, quit_program

RESOLUTION = "ImageMagick resolution (dpi):"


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


def type_field(s, prefs, name, value, shown):
    field = s.wait_control(prefs, name=re.escape(name), role="text")
    type_into(s, prefs, field, value)
    wait_until(lambda: text(field) == shown, 10, "%r to show %r" % (name, shown))


def field_text(s, prefs, name):
    return text(s.wait_control(prefs, name=re.escape(name), role="text"))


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
        offered = ticks(s, prefs, "table cell")
        assert offered and not all(offered), "the factory offers every save format or none: %s" % offered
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
