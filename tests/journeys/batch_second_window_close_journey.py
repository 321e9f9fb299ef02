"""Two browser windows in Convert and Modify, each with its own batch list: both open
A.odaction (Grayscale, Minimize Color Table), then the second window's list is changed (its
second function dragged above the first). That list lives only in its window: Ctrl+W on it
asks about the changed list, and Escape keeps the window and the change. Ctrl+W again and
Don't Save closes it; the first window's list, the one kept between runs, closes at Quit
with no question, and the program ends with status 0."""

from batch_two_windows_quit_journey import LISTED, MOVED, QUESTION, asked_and_kept, two_windows_one_changed
from journey import Session, idle_before, main, wait_until


def journey():
    with Session(accessibility=True) as s:
        app, first, second, lists = two_windows_one_changed(s)
        ended = asked_and_kept(s, app, second, "ctrl+w", "the question about the closing window's batch",
                               "while the window's batch was asked about",
                               doomed=lambda: None if second in s.windows(".") else
                               "the window closed without asking about its batch")
        assert second in s.windows("."), "Escape closed the window with its changed batch"
        assert lists() == sorted([LISTED, MOVED]), "Escape did not keep the changed list: %r" % lists()

        s.key(second, "ctrl+w")
        wait_until(lambda: s.control(name=QUESTION, role="label"), 30, "the question again", doomed=ended)
        s.press(s.wait_control(name="^Don't Save$", role="push button"))
        # The first close of Convert and Modify in a run offers its help note, answered OK.
        note = "^Select the pictures in the left browser.*"
        gone = lambda: second not in s.windows(".") or s.control(name=note, role="label")
        wait_until(gone, 60, "the window to close", doomed=idle_before(s, gone, "the window's close"))
        if s.control(name=note, role="label"):
            s.press(s.wait_control(name="^OK$", role="push button"))
        one = lambda: lists() == [LISTED]
        wait_until(one, 30, "the first window alone, its list as opened", doomed=idle_before(s, one, "the close"))

        s.key(first, "ctrl+q")
        ending = lambda: app.poll() is not None or s.control(name=note, role="label") or s.control(name=QUESTION, role="label")
        wait_until(ending, 60, "the program's end", doomed=idle_before(s, ending, "the program's end"))
        assert not s.control(name=QUESTION, role="label"), "the kept list was asked about at Quit"
        if app.poll() is None:
            s.press(s.wait_control(name="^OK$", role="push button"))
        assert s.wait_exit(app, 60) == 0, "the program did not end after the Quit"


if __name__ == "__main__":
    main(journey)
