"""A long convert-and-modify run from the real window: the browser's Convert and Modify
command, the source and destination chosen in the folder panels, every picture selected
and converted to JPEG. The run finishes with its progress window moving; a second run is
stopped in its course and ends within 2 s, leaving only whole files. Every output is
checked by Pillow: its format, its size and its marked corner (nothing turned)."""

import os
import re
import shutil
import time

from PIL import Image

from journey import Session, cores, extents, fill_folder_panel, full_size, is_enabled, is_showing, main, text, wait_until

# The progress window opens only for a run still below 70 % after 3 s: enough files that
# a run lasts well beyond that on any machine: 30 files a core, each a camera JPEG read
# and written (a third of a core-second or more), make a run of 10 s, whose last two
# thirds still take three times the stop's 2 s bound.
# The pictures are converted several at a time, so the count grows with the cores. The
# size is a camera's, as the stop's bound waits for the pictures in flight; the count
# only makes the run last.
_CORES = cores()
COUNT, SIZE = (max(120, 30 * _CORES), (6000, 4000)) if full_size() else (max(100, 20 * _CORES), (6000, 4000))


def make_pictures(folder, count=None, size=None):
    """COUNT (or count) camera-size JPEGs of SIZE (or size): a gradient with a red block in
    the top-left corner."""
    count, size = count or COUNT, size or SIZE
    os.makedirs(folder)
    w, h = size
    base = Image.linear_gradient("L").resize((w, h)).convert("RGB")
    base.paste((255, 0, 0), (0, 0, w // 8, h // 8))
    first = os.path.join(folder, "img_000.jpg")
    base.save(first, quality=90)
    for i in range(1, count):
        shutil.copyfile(first, os.path.join(folder, "img_%03d.jpg" % i))


def check_output(path):
    with Image.open(path) as im:
        assert im.format == "JPEG", "%s is %s" % (path, im.format)
        assert im.size == SIZE, "%s is %s" % (path, im.size)
        # The whole file is decoded, at an eighth of its size (libjpeg's reduced decode).
        im.draft("RGB", (SIZE[0] // 8, SIZE[1] // 8))
        im.load()
        r, g, b = im.convert("RGB").getpixel((im.size[0] // 32, im.size[1] // 32))
        assert r > 200 and g < 60 and b < 60, "%s: the marked corner moved" % path


def outputs(folder):
    return sorted(os.listdir(folder))


def converted(folder):
    """The finished outputs (a file being written has a hidden temporary name)."""
    return [n for n in outputs(folder) if not n.startswith(".")]


def open_convert_window(s, browser):
    """Browser > Convert and Modify..., chosen through the accessibility bus (the session
    needs accessibility=True)."""
    s.menu(browser, "View", "Convert and Modify\u2026")


def open_convert_between(s, src, out):
    """Launches the browser on the source folder, opens Convert and Modify and chooses the
    source and the destination folder; answers the browser window."""
    s.launch("-browser", src)
    browser = s.wait_front_window(".", min_width=800)
    open_convert_window(s, browser)
    choose_folder(s, browser, "From\u2026", src)
    choose_folder(s, browser, "To\u2026", out)
    return browser


def choose_folder(s, window, button, path):
    """Chooses a folder through the header button named `button` ("From\u2026" or
    "To\u2026"), found on the accessibility bus once it shows and takes clicks; one press
    opens the folder panel, or the journey fails."""
    control = s.wait_control(window, name=button, role="push button", timeout=60)
    wait_until(lambda: is_enabled(control), 30, "%s to be enabled" % button)
    s.press(control)
    panel = s.wait_window("^Choose a Folder$", 30)
    fill_folder_panel(s, panel, "^Choose a Folder$", path)


def choose_action(s, browser, title, typed, shown="Convert"):
    """The action popup, which shows `shown`: opened once, `typed` typed into its list and
    taken; the popup then shows `title`, or the journey fails."""
    if s.control(browser, name=title, role="combo box") is not None:
        return
    current = s.wait_control(browser, role="combo box", name=shown, timeout=60)
    s.choose_typed(current, typed, re.escape(title))
    wait_until(lambda: s.control(browser, name=title, role="combo box"), 30,
               "the action popup to show %r after it was taken from its list" % title)


def source_view(s, browser):
    """The pane of the source's files: on the accessibility bus, the widest pane shown below
    the From\u2026 button and reaching across it."""
    button = extents(s.wait_control(browser, name="From\u2026", role="push button", timeout=60))
    bx, by = button[0] + button[2] // 2, button[1] + button[3]

    def below(c):
        x, y, w, h = extents(c)
        return w > 0 and h > 40 and x <= bx < x + w and y >= by and is_showing(c)
    panes = [c for c in s.controls(browser, role="layered pane") if below(c)]
    assert panes, "no pane of the source's files below From\u2026"
    return max(panes, key=lambda c: extents(c)[2] * extents(c)[3])


def select_and_convert(s, browser):
    """Selects every file of the source view (a click into it gives it the keys) and
    presses Convert, both found on the accessibility bus. Returns the moment (monotonic)
    just before the press."""
    s.press(source_view(s, browser), keys_follow=True)
    s.key(browser, "ctrl+a")
    convert = s.wait_control(browser, name="Convert", role="push button", timeout=60)
    wait_until(lambda: is_enabled(convert), 30, "Convert to be enabled")
    pressed = time.monotonic()
    s.press(convert)
    return pressed


# What the program's note says when Convert finds no file selected and no source folder.
NOTHING_SELECTED = "There is nothing to convert."


def _window_words(s, window):
    """Everything a window's labels and texts say, in one line (read on the accessibility
    bus)."""
    words = []
    try:
        for control in s.controls(window):
            if control.get_role_name() in ("label", "text", "static"):
                said = text(control) or ""
                if said and said not in words:
                    words.append(said)
    except Exception as e:  # noqa: BLE001 - a window that went away says what it was
        words.append("(unreadable: %s)" % e)
    return " | ".join(words)


def press_convert(s, browser, outcome, what, timeout=120, presses=None):
    """Selects every file and presses Convert until outcome() answers. The program may say
    that nothing was selected (a view that listed its files only after the Select All on
    a loaded machine): that note is closed and the press made again, three times at most.
    A press that brings neither the outcome nor a note fails the journey: a Convert button
    that ignores a press is a fault. The note is read before it is answered: a window that
    says anything else (an error, a question) fails the journey at once, naming what it
    says. Returns outcome()'s answer; the moment of each press is added to presses when
    given."""
    before = set(s.app_windows())
    for attempt in range(1, 4):
        pressed = select_and_convert(s, browser)
        if presses is not None:
            presses.append(pressed)

        def answered():
            found = outcome()
            if found:
                return ("done", found)
            notes = set(s.app_windows()) - before
            if not notes:
                return None
            # A new window may be the outcome's own, listed before its title reads as the
            # outcome looks for it (a slow build maps it first): it is a note only when the
            # outcome has not come within a few seconds of it.
            try:
                return ("done", wait_until(outcome, 5, what, interval=0.2))
            except TimeoutError:
                return ("note", notes)
        try:
            kind, found = wait_until(answered, timeout, what, interval=0.2)
        except TimeoutError:
            raise TimeoutError("press %d of Convert brought neither %s nor a note in %.0f s" % (
                attempt, what, timeout)) from None
        if kind == "done":
            if attempt > 1:
                print("Convert took %d presses (the program noted an empty selection before)" % attempt)
            return found
        titles = [s.title(n) for n in found]
        for note in found:
            said = _window_words(s, note)
            if NOTHING_SELECTED not in said:
                raise AssertionError("Convert brought the window %r, not %s nor the note that nothing was "
                                     "selected: it says %r" % (s.title(note), what, said))
            s.key(note, "Return")
        wait_until(lambda: not (set(s.app_windows()) - before) or outcome(), 30, "the note %s to close" % titles)
    raise AssertionError("Convert pressed three times brought only notes, not %s" % what)


def convert_until_window(s, browser, title, what, timeout=120):
    """Selects every file of the source view and presses Convert; a window of the title
    (the action's options) shows. Answers it."""
    return press_convert(s, browser, lambda: s.windows(title), what, timeout)[0]


def start_run(s, browser, begun, timeout=120):
    """Selects every file of the source view and presses Convert; begun() says that the
    run shows or writes something. Returns the moment (monotonic) of the press that
    started the run."""
    presses = []
    press_convert(s, browser, begun, "the run to start", timeout, presses)
    return presses[-1]


def journey():
    with Session(accessibility=True) as s:
        # The browser reaches the folders below the home folder.
        pictures = os.path.join(s.home, "Pictures")
        src = os.path.join(pictures, "src")
        make_pictures(src)
        done, stopped = os.path.join(pictures, "done"), os.path.join(pictures, "stopped")
        os.makedirs(done)
        os.makedirs(stopped)

        s.launch("-browser", src)
        browser = s.wait_front_window(".", min_width=800)
        open_convert_window(s, browser)
        from_button, to_button = "From\u2026", "To\u2026"

        def run(destination):
            choose_folder(s, browser, from_button, src)
            choose_folder(s, browser, to_button, destination)
            start_run(s, browser, lambda: s.windows("^Progress$") or converted(destination))
            return s.wait_window("^Progress$", 120)

        # A whole run: the progress window shows, moves, and closes at the end.
        started = time.monotonic()
        progress = run(done)
        first = s.screenshot(os.path.join(s.dir, "progress-1.png"), progress)
        count_then = len(converted(done))
        # The window shows once the run has lasted a moment; on a loaded machine this
        # journey may see it only in the run's last files, where little movement is left.
        # It is watched until it shows something else or closes: closing unchanged is
        # allowed only when the first look came with the run's last files in flight (the
        # pictures are converted several at a time, one per core).
        in_flight = 5 + 2 * _CORES

        def moved_or_closed():
            if not s.windows("^Progress$"):
                return "closed"
            try:
                shot = s.screenshot(os.path.join(s.dir, "progress-2.png"), progress)
            except Exception:  # the window went between the two calls
                return "closed" if not s.windows("^Progress$") else None
            with Image.open(first) as a, Image.open(shot) as b:
                return "moved" if a.tobytes() != b.tobytes() else None
        seen = wait_until(moved_or_closed, 300, "the progress window to move", interval=0.2)
        if seen == "closed":
            assert count_then + in_flight >= COUNT, \
                "the progress window closed unchanged with %d of %d files written" % (count_then, COUNT)
            print("the progress window showed with %d of %d files written" % (count_then, COUNT))
        s.wait_no_window("^Progress$", 900)
        print("whole run: %d files in %.1f s" % (COUNT, time.monotonic() - started))
        names = outputs(done)
        assert len(names) == COUNT, "%d of %d outputs" % (len(names), COUNT)
        for name in names:
            check_output(os.path.join(done, name))
        shutil.rmtree(done)  # the disk holds one run's outputs at a time

        # A run stopped in its course (the window opens before 70 %) stops within 2 s and
        # leaves only whole files.
        progress = run(stopped)
        # The window is made active first, so that the key goes the moment a third is
        # written: on a fast machine the run's last two thirds take little longer than an
        # activation.
        s.activate(progress)
        wait_until(lambda: len(converted(stopped)) >= COUNT // 3, 600, "a third of the outputs")
        s.key(None, "Return")  # the Stop button
        pressed = time.monotonic()
        s.wait_no_window("^Progress$", 10)
        ended = time.monotonic() - pressed
        assert ended < 2.0, "the run took %.1f s to stop" % ended
        # The window closes once the run's thread has ended: what is there now is final.
        names = outputs(stopped)
        assert COUNT // 3 <= len(names) < COUNT, "%d outputs after the stop" % len(names)
        for name in names:
            assert name.startswith("img_") and name.endswith(".jpg"), "left behind: " + name
            check_output(os.path.join(stopped, name))
        print("stopped run: %d of %d files, ended %.2f s after Stop" % (len(names), COUNT, ended))


if __name__ == "__main__":
    main(journey)
