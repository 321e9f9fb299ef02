"""Preferences > Slide Show > Misc: "Custom Scale" chosen in the slides popup puts the
caret into the custom scale with its whole text selected, so that 250 typed at once
replaces the 100.0 % shown; OK stores the screen mode 3 and the scale 250 (plistutil reads
the preferences file). "Fitted" chosen afterwards disables the scale again."""

import os
import re

from journey import Session, _atspi, _has_state, is_enabled, main, stored_preference, text, wait_until


def open_misc(s, win):
    s.key(win, "ctrl+comma")
    prefs = s.wait_window("^(General|Slide Show)$")
    s.press(s.wait_control(prefs, name="Slide Show"))
    prefs = s.wait_window("^Slide Show$")
    s.press(s.wait_control(prefs, name="Miscellaneous"))
    return prefs, s.wait_control(prefs, name="Custom scale:", role="text", showing=False)


def choose(s, prefs, shown, typed):
    """The slides popup (named by its current choice) opened, the item's name typed into
    its list and taken once it is the current entry. (The program's other windows are no
    sign of the list: letters typed before it opens go to the closed button.)"""
    s.choose_typed(s.wait_control(prefs, name="^%s$" % shown, role="combo box"), typed, re.escape(typed))


def journey():
    from PIL import Image
    with Session(accessibility=True) as s:
        picture = os.path.join(s.work, "slide.png")
        Image.new("RGB", (64, 48), (160, 90, 40)).save(picture)
        app = s.launch(picture)
        win = s.wait_window(r"slide\.png")

        prefs, scale = open_misc(s, win)
        wait_until(lambda: text(scale) == "100.0 %", 10, "the factory scale 100.0 %")
        assert not is_enabled(scale), "the scale is enabled"
        choose(s, prefs, "Fitted", "Custom Scale")
        wait_until(lambda: _has_state(scale, _atspi().StateType.FOCUSED), 10, "the caret in the scale")
        s.type(prefs, "250")
        wait_until(lambda: text(scale) == "250", 10, "250 typed over the selected text")
        s.press(s.wait_control(prefs, name="OK", role="push button"))
        s.wait_no_window("^Slide Show$")
        wait_until(lambda: stored_preference(s, "ODSlideShowScreenMode") == 3, 30, "the screen mode 3 stored")
        assert stored_preference(s, "ODSlideShowCustomScaleFactor") == 250, stored_preference(
            s, "ODSlideShowCustomScaleFactor")

        prefs, scale = open_misc(s, win)
        wait_until(lambda: text(scale) == "250.0 %", 10, "250.0 % shown again")
        choose(s, prefs, "Custom Scale", "Fitted")
        wait_until(lambda: not is_enabled(scale), 10, "the scale disabled")
        s.press(s.wait_control(prefs, name="Cancel", role="push button"))
        s.wait_no_window("^Slide Show$")

        s.key(win, "ctrl+q")
        assert s.wait_exit(app) == 0, "the program did not end cleanly"


if __name__ == "__main__":
    main(journey)
