"""A sound file (ffmpeg's 6-second sine as a WAV) opened with File > Open is a movie
without a picture: its window is 320 wide and holds only the controller bar, whose time
moves on while it plays; Copy and Convert Movie to Animation, which need a frame, are
disabled. The bar's button pauses it: the time then stands still."""

import os
import re
import subprocess
import time

from journey import (Session, extents, fill_folder_panel, is_enabled, main, menu_items, require_tools, text,
                     wait_until)

TITLE = "^tone\\.wav$"


def journey():
    require_tools("ffmpeg")
    with Session(width=1280, height=800, accessibility=True) as s:
        sound = os.path.join(s.work, "tone.wav")
        subprocess.run(["ffmpeg", "-nostdin", "-v", "error", "-f", "lavfi", "-i", "sine=frequency=440:duration=6",
                        sound], check=True)
        s.launch()
        menu_window = s.wait_window("^Ordalith$")
        s.activate(menu_window)
        s.menu(menu_window, "File", "Open\u2026")
        panel = s.wait_window("^Open$")
        fill_folder_panel(s, panel, "^Open$", sound)

        window = s.wait_window(TITLE)
        view = s.wait_control(TITLE, name="^Movie$")
        bar = s.wait_control(TITLE, name="^Movie Controller$")
        wait_until(lambda: extents(view)[2] == 320, 30, "a movie view 320 wide (%r)" % (extents(view),))
        # No picture above the bar: the view is as high as the bar.
        assert extents(view)[3] == extents(bar)[3], (extents(view), extents(bar))

        def clock():
            for label in s.controls(TITLE, role="label"):
                m = re.match(r"^(\S+) / (\S+)$", text(label) or "")
                if m:
                    return m.group(1), m.group(2)
            return None

        wait_until(lambda: clock() and clock()[1] not in ("0:00", "0:00:00"), 30, "the sound's length in the bar")
        start = clock()[0]
        wait_until(lambda: clock()[0] != start, 30, "the time moving on while the sound plays (%r)" % (clock(),))

        def item_enabled(menu, name):
            s.menu(window, menu)
            top = wait_until(lambda: [c for b in s.controls(TITLE, role="menu bar", menus=True)
                                      for c in (b.get_child_at_index(i) for i in range(b.get_child_count()))
                                      if c is not None and c.get_name() == menu], 10, "the %s menu" % menu)[0]
            item = wait_until(lambda: [c for c in menu_items(top) if c is not None and c.get_name() == name], 10,
                              "the item %s" % name)[0]
            enabled = is_enabled(item)
            s.run(["xdotool", "key", "Escape"])
            return enabled

        assert not item_enabled("Edit", "Copy"), "Copy is offered for a movie without a picture"
        assert not item_enabled("Effects", "Convert Movie to Animation"), "an animation of a sound is offered"

        s.press(s.wait_control(TITLE, name="^Pause$", role="push button"))
        s.wait_control(TITLE, name="^Play$", role="push button", timeout=10)
        # A paused sound's time stays where it stopped: two readings a second apart agree
        # (the last tick may still arrive after the press).
        def stands_still():
            before = clock()[0]
            taken = time.monotonic()
            wait_until(lambda: time.monotonic() - taken >= 1.2, 5, "a second")
            return clock()[0] == before

        wait_until(stands_still, 10, "the time to stand still while paused", interval=0.1)
        assert extents(view)[2] == 320

if __name__ == "__main__":
    main(journey)
