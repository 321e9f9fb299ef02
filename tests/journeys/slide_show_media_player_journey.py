"""A running slide show is a media player on the session bus: dbus-send's Next to
"org.mpris.MediaPlayer2.ordalith" steps to the second photo (the screen shows it pixel for
pixel), PlaybackStatus answers "Playing", and Stop ends the show with the browser still
there; afterwards the name is gone from the bus. With remote control switched off in the
slide-show preferences ("ODSlideShowAllowsAppleRemoteControl" NO), Next changes nothing."""

import os
import subprocess

from journey import Session, full_size, main, require_tools, wait_until, window_gone

NAME = "org.mpris.MediaPlayer2.ordalith"


def journey():
    import numpy as np
    from PIL import Image
    require_tools("dbus-send")
    w, h = (640, 480) if full_size() else (320, 240)
    colours = [(200, 40, 40), (40, 160, 220), (240, 210, 60)]
    with Session(accessibility=True) as s:
        folder = os.path.join(s.work, "photos")
        os.makedirs(folder)
        for i, colour in enumerate(colours):
            Image.new("RGB", (w, h), colour).save(os.path.join(folder, "photo%d.png" % (i + 1)))
        expected = [np.array(c) for c in colours]
        x0, y0 = (s.width - w) // 2, (s.height - h) // 2

        def showing(index):
            with Image.open(s.screenshot(os.path.join(s.dir, "screen.png"))) as im:
                px = np.asarray(im.convert("RGB")).astype(int)[y0:y0 + h, x0:x0 + w]
            return np.abs(px - expected[index]).max() <= 2

        def player(method, *args):
            return subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=" + NAME,
                                   "/org/mpris/MediaPlayer2"] + [method] + list(args),
                                  env=s.env(), capture_output=True, text=True)

        def names():
            out = subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
                                  "/org/freedesktop/DBus", "org.freedesktop.DBus.ListNames"],
                                 env=s.env(), capture_output=True, text=True, check=True).stdout
            return out

        from slide_show_journey import menu_enabled
        for allowed in (True, False):
            app = s.launch("-browser", folder, "-ODSlideShowEnhanceWithVelcronDontShow", "YES",
                           "-ODSlideShowTransitionSpeed", "5", "-ODSlideShowSlideDuration", "60",
                           "-ODSlideShowAllowsAppleRemoteControl", "1" if allowed else "0")
            browser = s.wait_window("^photos$")
            wait_until(lambda: menu_enabled(s, browser, "^photos$"), 60, "Image > Slide Show to be enabled",
                       interval=0.3)
            s.menu(browser, "Image", "Slide Show")
            show = s.wait_window("^Slide Show$")
            wait_until(lambda: showing(0), 60, "the first photo", interval=0.2,
                       doomed=window_gone(s, "^Slide Show$", "the show's window"))
            wait_until(lambda: NAME in names(), 30, "the media player's name on the bus")
            status = player("org.freedesktop.DBus.Properties.Get", "string:org.mpris.MediaPlayer2.Player",
                            "string:PlaybackStatus")
            assert '"Playing"' in status.stdout, status.stdout + status.stderr
            assert player("org.mpris.MediaPlayer2.Player.Next").returncode == 0
            if allowed:
                wait_until(lambda: showing(1), 30, "the second photo after Next", interval=0.2,
                           doomed=window_gone(s, "^Slide Show$", "the show's window"))
                assert player("org.mpris.MediaPlayer2.Player.Stop").returncode == 0
                s.wait_no_window("^Slide Show$")
                # The browser comes back in front once the show's window has gone.
                s.wait_window("^photos$", 30)
                wait_until(lambda: NAME not in names(), 30, "the name to leave the bus")
            else:
                wait_until(lambda: showing(0), 5, "the first photo still")
                s.key(show, "Escape")
                s.wait_no_window("^Slide Show$")
            s.key(browser, "ctrl+q")
            assert s.wait_exit(app, 60) == 0


if __name__ == "__main__":
    main(journey)
