"""A long convert-and-modify run from the real window: the browser's Convert and Modify
command, the source and destination chosen in the folder panels, every picture selected
and converted to JPEG. The run finishes with its progress window moving; a second run is
stopped in its course and ends within 2 s, leaving only whole files. Every output is
checked by Pillow: its format, its size and its marked corner (nothing turned)."""

import os
import shutil
import time

from PIL import Image

from journey import Session, fill_folder_panel, full_size, is_showing, main, wait_until

# The progress window opens only for a run still below 70 % after 3 s: enough files that
# a run lasts well beyond that on any machine. The pictures are converted several at a
# time, so the count grows with the cores.
_CORES = os.cpu_count() or 1
COUNT, SIZE = (max(900, 120 * _CORES), (6000, 4000)) if full_size() else (max(200, 40 * _CORES), (6000, 4000))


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
    "To\u2026"), found on the accessibility bus."""
    # A click that comes before the convert-and-modify content is shown opens nothing:
    # the button is clicked again until the panel is there.
    def panel():
        if not s.windows("^Choose a Folder$"):
            control = s.control(window, name=button, role="push button")
            if control is not None and is_showing(control):
                s.press(control)
        return s.windows("^Choose a Folder$")
    panel = wait_until(panel, 60, "the folder panel", interval=1.0)[0]
    fill_folder_panel(s, panel, "^Choose a Folder$", path)


def choose_action(s, browser, title, typed, shown="Convert"):
    """The action popup, which shows `shown`: opened, `typed` typed into its list and
    taken, until the popup shows `title`."""
    def chosen():
        popup = s.control(browser, name=title, role="combo box")
        if popup is not None:
            return popup
        current = s.control(browser, role="combo box", name=shown)
        if current is not None:
            s.press(current)
            wait_until(lambda: s.app_windows(), 5, "the popup")
            s.type(None, typed)
            s.key(None, "Return")
        return None
    wait_until(chosen, 60, "the action %r" % title, interval=2.0)


def convert_until_window(s, browser, title, what, timeout=120):
    """Selects every file of the source view and presses Convert until a window of the
    title shows (the action's options); answers it."""
    _, _, w, h = s.geometry(browser)

    def shown():
        found = s.windows(title)
        if found:
            return found
        s.click(w // 4, 200, window=browser)  # the source view
        s.key(browser, "ctrl+a")
        s.click(w - 50, h - 32, window=browser)  # Convert, the bottom row's last button
        return None
    return wait_until(shown, timeout, what, interval=5.0)[0]


def start_run(s, browser, begun, timeout=120):
    """Selects every file of the source view and presses Convert until begun() says the
    run shows or writes something. On a loaded machine the source view may list its files
    only after the first Select All, or a click may come before the view takes it; a note
    that nothing was selected, opened by an earlier press, is closed first."""
    _, _, w, h = s.geometry(browser)
    before = set(s.app_windows())

    def started():
        if begun():
            return True
        notes = set(s.app_windows()) - before
        if begun():  # a window of the run that came meanwhile is no note
            return True
        for note in notes:
            s.key(note, "Return")
        s.click(w // 4, 200, window=browser)  # the source view
        s.key(browser, "ctrl+a")
        s.click(w - 50, h - 32, window=browser)  # Convert, the bottom row's last button
        return False
    wait_until(started, timeout, "the run to start", interval=10)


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
        in_flight = 5 + 2 * (os.cpu_count() or 1)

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
