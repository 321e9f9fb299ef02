"""The application object on the session bus (gdbus call): OpenInBrowser with the photos
of three folders opens three browser windows (xdotool sees their titles), the first photo
of each folder selected (its window object's selection); a slide show of one folder runs
(SlideshowIsRunning), RemoteSlideshow 1 steps on and 3 stops it. Browser with a photo
shows its folder in the front browser, no new one, with that photo selected. NewImageFromClipboard
with text on the clipboard (xclip) answers an error and names no window. The scanner command
(TWAINacquire) is the scan_pages journey's."""
import os
import re
import subprocess

import photos
from journey import Session, full_size, main, require_tools, wait_until

NAME = "com.quenbright.ordalith9"
ROOT = "/com/quenbright/ordalith9"


def call(s, path, interface, method, *arguments):
    result = subprocess.run(["gdbus", "call", "--session", "--dest", NAME, "--object-path", path,
                             "--method", interface + "." + method, *arguments],
                            env=s.env(), capture_output=True, text=True, timeout=120)
    assert result.returncode == 0, "%s %s: %s" % (method, arguments, result.stderr)
    return result.stdout.strip()


def root(s, method, *arguments):
    return call(s, ROOT, NAME, method, *arguments)


def window(s, path, method, *arguments):
    return call(s, path, NAME + ".Window", method, *arguments)


def browsers(s):
    paths = re.findall(r"'(/com/quenbright/ordalith9/window/\d+)'", root(s, "Windows"))
    return [p for p in paths if "'browser'" in window(s, p, "GetWindowType")]


def journey():
    require_tools("gdbus", "xclip")
    per_folder = 100 if full_size() else 8
    with Session(accessibility=True) as s:
        base = os.path.join(s.home, "Pictures")
        folders = {}
        for name in ("north", "south", "west"):
            folder = os.path.join(base, name)
            folders[name] = [os.path.join(folder, n)
                             for n in photos.camera_folder(folder, per_folder, (320, 240), distinct=4,
                                                           name=name + "_%03d.jpg")]
        app = s.launch("-browser", base)
        s.wait_window("^Pictures$")
        s.run(["gdbus", "wait", "--session", "--timeout", "60", NAME], timeout=90)
        assert len(browsers(s)) == 1

        files = [p for name in sorted(folders) for p in sorted(folders[name])]
        listed = "[%s]" % ", ".join("'file://%s'" % p for p in files)
        assert "int16 0" in root(s, "OpenInBrowser", listed)
        for name in folders:
            s.wait_window("^%s$" % name, timeout=60)
        opened = wait_until(lambda: (lambda b: b if len(b) == 4 else None)(browsers(s)), 60, "four browsers")
        # Each new browser selects the first photo of its folder.
        expected = {"file://" + sorted(folders[name])[0] for name in folders}

        def selections():
            got = set()
            for path in opened:
                got.update(re.findall(r"'(file://[^']+)'", window(s, path, "GetSelection")))
            return got if got == expected else None
        wait_until(selections, 60, "the first photo of each folder selected")

        # A photo shown in the browser: the front browser goes to its folder and selects it.
        shown = sorted(folders["south"])[5]
        assert "int16 0" in root(s, "Browser", "'file://%s'" % shown)

        def shown_selected():
            return [p for p in browsers(s)
                    if re.findall(r"'(file://[^']+)'", window(s, p, "GetSelection")) == ["file://" + shown]] or None
        wait_until(shown_selected, 60, "the shown photo selected")
        assert len(browsers(s)) == 4, "Browser reuses the front browser"

        # Text on the clipboard is no picture: the new image is refused with a text, and
        # no window of another document is named for it.
        clip = subprocess.Popen(["xclip", "-quiet", "-selection", "clipboard"], stdin=subprocess.PIPE, env=s.env(),
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
        clip.own_group = True
        s._processes.append(clip)
        clip.stdin.write(b"no picture here")
        clip.stdin.close()
        wait_until(lambda: subprocess.run(["xclip", "-o", "-selection", "clipboard"], env=s.env(), capture_output=True,
                                          timeout=10).stdout == b"no picture here", 10, "the text on the clipboard")
        windows_before = root(s, "Windows")
        got = root(s, "NewImageFromClipboard")
        assert re.match(r"^\('', int16 -\d+, ['\"].+['\"]\)$", got), "a new image of text: %s" % got
        assert root(s, "Windows") == windows_before, "no window came: %s" % root(s, "Windows")

        # A slide show of one folder, stepped on and stopped by the remote control.
        assert "int16 0" in root(s, "Slideshow", "['file://%s']" % os.path.join(base, "north"), "true")
        # A show a script starts asks nothing, not even at the first show of a fresh
        # installation: the stored choice of the slides' enhancement holds.
        wait_until(lambda: "(true," in root(s, "SlideshowIsRunning"), 60, "the slide show running")
        assert s.control("^Slide Show$", name="^OK$", role="push button") is None, "a question met the script"
        assert "int16 0" in root(s, "RemoteSlideshow", "1")
        assert "int16 0" in root(s, "RemoteSlideshow", "3")
        wait_until(lambda: "(false," in root(s, "SlideshowIsRunning"), 60, "the slide show stopped")

        assert app.poll() is None, "the program ended during the journey"


if __name__ == "__main__":
    main(journey)
