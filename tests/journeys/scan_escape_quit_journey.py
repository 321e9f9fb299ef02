"""Escape never throws scanned pages away: over SANE's "test" backend one page is scanned,
then Ctrl+Q in the scanner's own window reaches the program's Quit (its save panel
comes). Escape in the panel, then Escape on "Discard the scanned page?": the quit stops,
the program runs on, and the page opens as a picture (the backend's black, Pillow)."""

import os

from journey import Session, main, require_tools, save_as, wait_until
from scan_pages_journey import one_page_scanned, use_test_backend


def journey(close_question="Escape"):
    """close_question: the key that closes the question without an answer (Escape, or
    alt+F4, the window manager's close)."""
    require_tools("scanimage")
    from PIL import Image
    with Session(accessibility=True) as s:
        use_test_backend(s)
        app, scanner = one_page_scanned(s)

        def ended():
            if app.poll() is None:
                return None
            app.end_judged = True
            return "the program ended (status %d) with the scanned page" % app.returncode

        s.key(scanner, "ctrl+q")
        panel = wait_until(lambda: s.windows("^Save Scanned Pages$"), 30,
                           "the save panel after Ctrl+Q in the scanner's window", doomed=ended)[0]
        s.key(panel, "Escape")
        question = "^Discard the scanned page\\?$"
        s.wait_control(None, name=question, role="label", timeout=30, doomed=ended)
        s.key(None, close_question)
        wait_until(lambda: s.control(None, name=question, role="label") is None, 30, "the question to close",
                   doomed=ended)
        page = wait_until(lambda: s.windows(r"^Scan [0-9]+( |\*|$)"), 30, "the kept page's window", doomed=ended)[0]
        assert app.poll() is None, "%s let the quit go on" % close_question
        before = set(s.app_windows())
        try:
            saved = save_as(s, page, os.path.join(s.work, "kept.png"))
        except AssertionError as failed:
            # A question the quit asks after the answered one: Escape did not stop it, the
            # scanner's pages were asked about only by closing the scanner's window, not by Quit.
            asked = [w for w in s.app_windows() if w not in before and "DIALOG" in s.window_type(w)]
            if not asked:
                raise
            raise AssertionError(close_question + " on \"Discard the scanned page?\" did not stop the quit: it went on to ask "
                                 "%r; Quit itself never asked about the scanned page" % s.title(asked[0])) from failed
        kept = Image.open(saved).convert("L")
        assert kept.getextrema() == (0, 0), "the kept page is not the backend's black: %s" % (kept.getextrema(),)


if __name__ == "__main__":
    main(journey)
