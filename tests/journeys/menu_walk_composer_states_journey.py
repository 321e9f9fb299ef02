"""The adjustments composer's items that its fresh window leaves disabled (menu_walk_composer
walks the others), each chosen in turn in the state that enables them: the composer
opened from the browser on the first of three small photos and moved on to the second, its
shadows raised and saved, its highlights lowered, and its contrast raised and taken back
by Undo. Each is judged by the values the adjustment fields then show (read on the
accessibility bus), which tell Undo (the highlights back), Redo (the contrast again),
Reset All (every value its default) and Revert to Saved (the saved shadows alone) apart.
Its behaviour does not depend on the pictures' size or count."""

from journey import main, require_tools, text, type_into, wait_until
from menu_walk import walk_browser
from menu_walk_effects import COMPOSER, COMPOSER_STATES

TITLE = "^Varnel \u23AF "

# The fields the walk sets, with the values it types. The fields take each key typed as
# a value of its own, an undo step each: the values taken back by Undo are one key long.
SHADOWS, HIGHLIGHTS, CONTRAST = ("Shadows Value", "0.40"), ("Highlights Value", "0"), ("Contrast Value", "5")

# The fields' default values, as the composer shows them before the walk types into them.
DEFAULTS = {}


def number(value):
    try:
        return float((value or "").replace(",", "."))
    except ValueError:
        return None


def enter_adjusted(s, browser):
    """The composer on the second photo, its shadows raised and saved, its highlights
    lowered and its contrast raised then taken back (Undo): Previous Image, Undo, Redo,
    Reset All and Revert to Saved are all enabled."""
    from adjustments_composer_journey import scroll_into_view
    s.menu(browser, "Image", "Open in Varnel")
    win = s.wait_window(TITLE)
    first = s.title(win)
    s.menu(win, "Go", "Next Image")
    wait_until(lambda: s.title(win) != first and s.title(win), 30, "the composer on the second photo")
    for name, _ in (SHADOWS, HIGHLIGHTS, CONTRAST):
        DEFAULTS.setdefault(name, number(text(scroll_into_view(s, win, name))))
    for (name, value), save in ((SHADOWS, True), (HIGHLIGHTS, False), (CONTRAST, False)):
        control = scroll_into_view(s, win, name)
        type_into(s, win, control, value)
        wait_until(lambda: number(text(control)) == number(value), 30,
                   lambda: "%s at %s (it shows %s)" % (name, value, text(control)))
        if save:
            s.key(win, "ctrl+s")
    contrast = scroll_into_view(s, win, CONTRAST[0])
    s.key(win, "ctrl+z")
    wait_until(lambda: number(text(contrast)) == DEFAULTS[CONTRAST[0]], 30,
               lambda: "Undo to take the contrast back (it shows %s)" % text(contrast))
    return TITLE


def fields_show(words, **wanted):
    """A verdict: the adjustment fields show the values wanted (a typed value, or None for
    the field's default)."""
    by_name = {"shadows": SHADOWS, "highlights": HIGHLIGHTS, "contrast": CONTRAST}

    def check(walk, folder):
        wrong = []
        for key, value in wanted.items():
            name = by_name[key][0]
            expected = DEFAULTS.get(name) if value is None else number(value)
            found = text(walk.s.control(walk.win, name=name))
            if number(found) is None or expected is None or abs(number(found) - expected) > 1e-6:
                wrong.append("%s shows %s, not %s" % (name, found, expected))
        return "; ".join(wrong)
    check.judged_by = "the adjustment fields on the accessibility bus: %s" % words
    return check


# What the fields show after each item.
VERDICTS = {
    ("Edit", "Undo"): fields_show("the highlights back at their default, the saved shadows kept",
                                  shadows=SHADOWS[1], highlights=None, contrast=None),
    ("Edit", "Redo"): fields_show("the contrast Undo took back set again",
                                  shadows=SHADOWS[1], highlights=HIGHLIGHTS[1], contrast=CONTRAST[1]),
    ("Edit", "Reset All"): fields_show("every field at its default", shadows=None, highlights=None, contrast=None),
    ("File", "Revert to Saved"): fields_show("the saved shadows alone", shadows=SHADOWS[1], highlights=None,
                                             contrast=None),
}

# What answers on the fresh window is walked there (menu_walk_composer).
SKIP = {path: "walked on the fresh window (menu_walk_composer)" for path in COMPOSER}


def journey():
    require_tools("xclip")
    walk_browser("adjustments composer in its edited state", select=True, enter=enter_adjusted,
                 titles=("File", "Edit", "Go"), skip=SKIP, states=VERDICTS, expect=COMPOSER_STATES)


if __name__ == "__main__":
    main(journey)
