"""A setting changed just before the program is told to end (SIGTERM, as at logout) is in
the preferences file after the end: Preferences > Browser > Thumbnails, "Rating" ticked and
OK, then the signal at once, before the writer's delay has passed. The file, read by
plistutil, holds the tick."""

import signal

from journey import Session, is_checked, main, stored_preference, wait_until

KEY = "ODBrowserThumbnailShouldShowRating"


def journey():
    with Session(accessibility=True) as s:
        app = s.launch("-browser", s.work)
        browser = s.wait_window("^%s$" % s.work.rstrip("/").split("/")[-1])
        s.activate(browser)
        s.menu(browser, "Edit", "Preferences\u2026")
        prefs = s.wait_window("^(General|Browser)$")
        s.press(s.wait_control(prefs, name="Browser"))
        prefs = s.wait_window("^Browser$")
        s.press(s.wait_control(prefs, name="Thumbnails"))
        rating = s.wait_control(prefs, name="Rating", role="check box")
        assert not is_checked(rating) and not stored_preference(s, KEY), "the rating is shown before it was ticked"
        s.press(rating)
        wait_until(lambda: is_checked(rating), 10, "the rating ticked", doomed=lambda: app.poll() is not None and "the program ended")
        s.press(s.wait_control(prefs, name="OK", role="push button"))
        s.wait_no_window("^Browser$")
        app.send_signal(signal.SIGTERM)
        assert s.wait_exit(app, 30) == -signal.SIGTERM, "told to end, the program did not end with the signal"
        assert stored_preference(s, KEY) is True, "the setting ticked before the end is not in the preferences file"


if __name__ == "__main__":
    main(journey)
