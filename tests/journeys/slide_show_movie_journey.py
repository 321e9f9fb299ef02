"""ordalith -slideshow over a folder of a photo, a three-second movie made by ffmpeg and a
second photo, in the automatic mode: the display is kept awake through the desktop's
screen saver (Inhibit on the session bus), the movie comes in after the first photo and
plays in its place (its frames change on the screen), its end moves the show on to the
second photo, which stands pixel for pixel as Pillow drew it; Escape ends the show and
gives the inhibition back (UnInhibit)."""

import os
import subprocess
import textwrap

from journey import Session, full_size, main, require_tools, serve_on_session_bus, wait_until, window_gone

SCREEN_SAVER = textwrap.dedent("""
    import gi
    gi.require_version("Gio", "2.0")
    from gi.repository import Gio, GLib
    XML = '''<node><interface name="org.freedesktop.ScreenSaver">
      <method name="Inhibit"><arg type="s" direction="in"/><arg type="s" direction="in"/>
        <arg type="u" direction="out"/></method>
      <method name="UnInhibit"><arg type="u" direction="in"/></method>
    </interface></node>'''
    info = Gio.DBusNodeInfo.new_for_xml(XML).interfaces[0]
    def call(connection, sender, path, interface, method, params, invocation):
        invocation.return_value(GLib.Variant("(u)", (77,)) if method == "Inhibit" else None)
    def acquired(connection, name):
        connection.register_object("/org/freedesktop/ScreenSaver", info, call, None, None)
    Gio.bus_own_name(Gio.BusType.SESSION, "org.freedesktop.ScreenSaver", 0, acquired, None, None)
    GLib.MainLoop().run()
""")


def journey():
    require_tools("ffmpeg", "ffprobe", "dbus-monitor")
    import numpy as np
    from PIL import Image
    w, h = (640, 480) if full_size() else (320, 240)
    # The session bus the screen saver is served on comes with the accessibility session.
    with Session(accessibility=True) as s:
        told = serve_on_session_bus(s, "org.freedesktop.ScreenSaver", SCREEN_SAVER, "org.freedesktop.ScreenSaver")
        folder = os.path.join(s.work, "show")
        os.makedirs(folder)
        first = Image.new("RGB", (w, h), (220, 60, 30))
        last = Image.new("RGB", (w, h), (30, 90, 200))
        first.save(os.path.join(folder, "a.png"))
        last.save(os.path.join(folder, "c.png"))
        movie = os.path.join(folder, "b.mp4")
        subprocess.run(["ffmpeg", "-loglevel", "error", "-f", "lavfi", "-i",
                        "testsrc=size=%dx%d:rate=10:duration=3" % (w, h), "-pix_fmt", "yuv420p", movie], check=True)
        duration = float(subprocess.run(["ffprobe", "-v", "error", "-show_entries", "format=duration", "-of",
                                         "csv=p=0", movie], capture_output=True, text=True, check=True).stdout)
        assert abs(duration - 3) < 0.2, duration

        s.launch("-slideshow", folder, "-ODSlideShowEnhanceWithVelcronDontShow", "YES",
                 "-ODSlideShowChangePictureMode", "0", "-ODSlideShowSlideDuration", "2",
                 "-ODSlideShowTransitionSpeed", "4")
        show = s.wait_window("^Slide Show$")
        x0, y0 = (s.width - w) // 2, (s.height - h) // 2
        pictures = [np.asarray(first).astype(int), np.asarray(last).astype(int)]

        def region():
            with Image.open(s.screenshot(os.path.join(s.dir, "screen.png"))) as im:
                return np.asarray(im.convert("RGB")).astype(int)[y0:y0 + h, x0:x0 + w]

        def shows(picture):
            return np.abs(region() - picture).max() <= 2

        wait_until(lambda: shows(pictures[0]), 60, "the first photo", interval=0.2,
                   doomed=window_gone(s, "^Slide Show$", "the show's window"))
        wait_until(lambda: told("Inhibit"), 30, "the screen saver's Inhibit call")

        # The movie: neither photo, and its frames change while it plays.
        seen = []

        def movie_moves():
            px = region()
            if any(np.abs(px - p).max() <= 40 for p in pictures):
                return False
            seen.append(px)
            changed = np.count_nonzero(np.abs(seen[-1] - seen[0]).max(axis=2) > 30) if len(seen) > 1 else 0
            return changed > 200
        wait_until(movie_moves, 60, "the movie's frames advancing", interval=0.1,
                   doomed=window_gone(s, "^Slide Show$", "the show's window"))

        # Its end moves the show on.
        wait_until(lambda: shows(pictures[1]), 60, "the second photo after the movie's end", interval=0.2,
                   doomed=window_gone(s, "^Slide Show$", "the show's window"))
        s.key(show, "Escape")
        s.wait_no_window("^Slide Show$")
        wait_until(lambda: told("UnInhibit"), 30, "the screen saver's UnInhibit call")


if __name__ == "__main__":
    main(journey)
