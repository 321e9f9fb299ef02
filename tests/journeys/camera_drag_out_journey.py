"""A camera (libgphoto2's "Directory Browse" driver over a folder named by OD_GPHOTO_PORTS)
browsed from the launch question: one of its pictures dragged from the browser (a real
drag with xdotool) onto another program's window (a stand-in GTK drop target taking
"text/uri-list") arrives there as a file of the picture's name, a copy of the card's file
byte for byte (cmp) in the program's cache. A picture gone from the card before it is
dragged starts no drag and the program says it could not be read."""

import os
import subprocess
import time
import urllib.parse

import photos
from journey import (Session, drag_with_pointer, main, press_shown_entry, require_tools, shown_entries,
                     shown_entry, wait_until)

HERE = os.path.dirname(os.path.abspath(__file__))


def entry_centre(s, browser, name):
    """The middle of the browser's entry of that name, found at the call: the program lists
    the card again every second and a half, and an entry found a moment before may be gone
    from the bus when its place is read."""
    return s.found_middle(lambda: shown_entry(s, browser, name, count=2, timeout=60), 60,
                          "the entry %r in the browser" % name)


def journey():
    require_tools("cmp")
    with Session(accessibility=True) as s:
        camera = os.path.join(s.work, "card")
        names = photos.camera_folder(camera, 2, (640, 480), distinct=2)
        os.environ["OD_GPHOTO_PORTS"] = "disk:" + camera
        received = os.path.join(s.work, "received.txt")

        s.launch()
        s.wait_control(None, name='^The device "Directory Browse" is connected. Do you want to browse images\\?$',
                       role="label", timeout=60)
        s.press(s.wait_control(None, name="^Browse$", role="push button"))
        browser = s.wait_front_window("^Directory Browse$", min_width=600, timeout=60)
        shown_entries(s, browser, count=2, timeout=60)

        s.spawn(["env", "GDK_BACKEND=x11", "/usr/bin/python3", os.path.join(HERE, "drop_target.py"), received])
        target = s.wait_window("^Drop Target$", timeout=30)
        # In the screen's lower right corner, away from the browser's first cells.
        sw, sh = (int(v) for v in s.run(["xdotool", "getdisplaygeometry"]).split())
        s.run(["xdotool", "windowmove", "--sync", str(target), str(sw - 260), str(sh - 280)])
        tx, ty, tw, th = s.geometry(target)

        # The first picture, selected and dragged onto the other program's window.
        press_shown_entry(s, browser, names[0], count=2, timeout=60)
        end = (tx + tw // 2, ty + th // 2)

        def motions():
            try:
                with open(received + ".motions") as f:
                    return int(f.read() or 0)
            except FileNotFoundError:
                return 0

        def answered():
            # Released before the program has the target's answer, the drag is cancelled: the
            # pointer stays over the target until a second motion has reached it, which the
            # program sends only once it has the answer to the first.
            wait_until(lambda: motions() >= 1, 30, "the drop target to see the drag over it")
            seen = motions()
            nudges = [0]

            def nudged():
                nudges[0] += 1
                s.run(["xdotool", "mousemove", "--sync", str(end[0] + nudges[0] % 2), str(end[1])])
                return motions() > seen

            wait_until(nudged, 30, "the program to move its drag over the drop target again after its answer",
                       interval=0.2)

        drag_with_pointer(s, entry_centre(s, browser, names[0]), end, names[0], before_release=answered)
        uris = wait_until(lambda: os.path.exists(received) and open(received).read().split(), 30,
                          "the drop target to receive the dragged picture")
        assert len(uris) == 1 and uris[0].startswith("file://"), "the drop target received %r" % uris
        path = urllib.parse.unquote(urllib.parse.urlparse(uris[0]).path)
        assert os.path.basename(path) == names[0], "the dropped file is named %r" % path
        cache = s.env()["XDG_CACHE_HOME"]
        assert path.startswith(cache + "/"), "the dropped file %r is not in the program's cache" % path
        r = subprocess.run(["cmp", path, os.path.join(camera, names[0])], capture_output=True, text=True)
        assert r.returncode == 0, "the dropped file differs from the card's: %s" % (r.stdout + r.stderr)

        # A picture gone from the card: the program says it could not be read, and the
        # press carried on to the drop target and released there drops nothing.
        # The picture goes while the press on it is held, just before the drag begins: the
        # program lists the card again every second and a half, and a picture removed
        # before a loaded program's press had gone from the view by then.
        os.remove(received)
        start = entry_centre(s, browser, names[1])
        s.click(*start)
        s.run(["xdotool", "mousemove", "--sync", str(start[0]), str(start[1]), "mousedown", "1"])
        os.remove(os.path.join(camera, names[1]))
        for k in range(1, 6):
            s.run(["xdotool", "mousemove", "--sync", str(start[0] + 8 * k), str(start[1] + 8 * k)])
        s.wait_control(None, name="^The picture \u201c%s\u201d could not be read from the camera.*" % names[1],
                       role="label", timeout=30)
        s.run(["xdotool", "mousemove", "--sync", str(tx + tw // 2), str(ty + th // 2), "mouseup", "1"])
        time.sleep(2)  # a drop reaches the stand-in within milliseconds
        assert not os.path.exists(received), "a drag began without the picture: %r" % open(received).read()

if __name__ == "__main__":
    main(journey)
