"""The text conventions of Preferences > Convert > Text and IPTC, seen in a run: "Text
files read:" set to "CR LF, characters translated" and "Text files written:" to "LF
(Unix)" in the real Preferences window, then the Convert and Modify window's "Convert
Text Files" run over a note written here in code page 437 with CR LF line ends (named
.text, as the browser hides .txt files by default). The copy in the destination,
decoded as Mac OS Roman by iconv, reads the note's text with one LF a line. The factory
reading (CR) would keep each CR LF's LF as a line of its own and leave the code page's
bytes as other letters; the factory writing would give the note's bytes back unchanged.

The same window's "Convert Line Endings", with "Carriage return (classic Mac OS)" chosen
in its dialog, then copies the note with one CR a line and every other byte as it was:
neither LF nor CR LF ends, nor the characters translated as Convert Text Files does."""

import os

from convert_run_journey import choose_action, open_convert_between, press_convert
from journey import Session, is_checked, main, require_tools, stored_preferences, wait_until
from preferences_popups_journey import find_menu
from preferences_sections_journey import PAGES, open_preferences

LINES = ["Caf\u00e9 cr\u00e8me \u00e0 K\u00f6ln", "\u00dcber Ni\u00f1o \u00e7a", "fin"]
NOTE = "\r\n".join(LINES).encode("cp437") + b"\r\n"
EXPECTED = "\n".join(LINES) + "\n"

# The menu's label, its factory item, the item one below it that is chosen, the
# preferences file's key and the value stored for it.
MENUS = [
    ("Text files read:", "CR (classic Mac)", "CR LF, characters translated", "ODConvertAndModifySourceTextKind", 1),
    ("Text files written:", "CR LF, characters translated", "LF (Unix)", "ODConvertAndModifyDestTextKind", 2),
]


def judge(s, copy):
    """What the copy says as Mac OS Roman (iconv), against the note's text: a message
    naming the setting that the run did not follow, or None."""
    with open(copy, "rb") as f:
        data = f.read()
    if data == NOTE:
        return ("the copy holds the note's bytes unchanged, CR LF in code page 437: \"Text files written:\" "
                "LF (Unix) not followed")
    found = s.run(["iconv", "-f", "MACINTOSH", "-t", "UTF-8", copy], timeout=20)
    if found == EXPECTED:
        return None
    if "\r" in found:
        return "the copy has CR line ends, not LF (\"Text files written:\" LF ignored): %r" % found
    if "\n\n" in found:
        return "each CR LF of the note became two lines (read as CR, not \"CR LF, characters translated\"): %r" % found
    return "the copy reads %r, not %r (the code page's characters not translated)" % (found, EXPECTED)


def journey():
    require_tools("iconv")
    with Session(accessibility=True) as s:
        pictures = os.path.join(s.home, "Pictures")
        src, out = os.path.join(pictures, "notes"), os.path.join(pictures, "copies")
        os.makedirs(src)
        os.makedirs(out)
        with open(os.path.join(src, "note.text"), "wb") as f:
            f.write(NOTE)

        browser = open_convert_between(s, src, out)
        open_preferences(s, browser)
        for label, factory, other, _, _ in MENUS:
            menu = find_menu(s, label)
            assert menu.get_name() == factory, "%r shows %r, not its factory item" % (label, menu.get_name())
            before = set(s.app_windows())
            s.press(menu)
            wait_until(lambda: set(s.app_windows()) - before, 10, "the menu's list")
            s.key(None, "Down", "Return")
            wait_until(lambda: menu.get_name() == other, 10, "%r to show %r" % (label, other))
        s.press(s.wait_control(PAGES, name="OK", role="push button"))
        s.wait_no_window(PAGES)
        wait_until(lambda: all(stored_preferences(s).get(key) == value for *_, key, value in MENUS), 30,
                   "both conventions stored")

        choose_action(s, browser, "Convert Text Files", "Convert Text")
        copy = os.path.join(out, "note.text")
        # A one-file run ends at once; the copy is written whole under its name (a hidden
        # name while it is written).
        press_convert(s, browser, lambda: os.path.exists(copy),
                      "the copy note.text in the destination (a run that left the note out, not taking it "
                      "for text, writes none)", timeout=30)
        verdict = judge(s, copy)
        assert verdict is None, verdict
        print("the note's copy reads as Mac OS Roman with LF line ends: %r" % EXPECTED)

        os.remove(copy)
        choose_action(s, browser, "Convert Line Endings", "Convert Line", "Convert Text Files")
        dialog = press_convert(s, browser, lambda: s.windows("^Convert Line Endings$"),
                               "the line endings dialog", timeout=30)[0]
        cr = s.wait_control(dialog, name=r"Carriage return \(classic Mac OS\)", role="radio button")
        s.press(cr)
        wait_until(lambda: is_checked(cr), 10, "the classic Mac OS line ends chosen")
        s.press(s.wait_control(dialog, name="OK", role="push button"))
        wait_until(lambda: os.path.exists(copy), 30, "the copy note.text with converted line ends")
        with open(copy, "rb") as f:
            data = f.read()
        wanted = NOTE.replace(b"\r\n", b"\r")
        assert data == wanted, "the copy holds %r, not the note with one CR a line %r" % (data, wanted)
        print("the line ends' copy holds the note's bytes with one CR a line")


if __name__ == "__main__":
    main(journey)
