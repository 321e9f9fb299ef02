"""ordalith -slideshow in the automatic mode with a two-second slide duration and the
sound setting on: the first picture has a 4-second WAV beside it (its length read back
by ffprobe), so its slide stays until the sound has played; the second picture follows,
and the WAV itself is no slide of the show."""

import os
import subprocess
import time

from journey import Session, full_size, main, wait_until, window_gone
from menu_walk import _Screen


def journey():
    import numpy as np
    from PIL import Image
    with Session() as s:
        folder = os.path.join(s.work, "show")
        os.makedirs(folder)
        w, h = (640, 480) if full_size() else (320, 240)
        colours = [(200, 40, 60), (30, 200, 90), (40, 60, 220)]
        pictures = []
        for i, colour in enumerate(colours):
            px = np.zeros((h, w, 3), np.uint8)
            px[:, :] = colour
            Image.fromarray(px, "RGB").save(os.path.join(folder, "img%02d.png" % (i + 1)))
            pictures.append(px.astype(int))
        wav = os.path.join(folder, "img01.wav")
        subprocess.run(["ffmpeg", "-v", "error", "-f", "lavfi", "-i", "sine=frequency=440:duration=4",
                        "-ar", "22050", wav], check=True)
        seconds = float(subprocess.run(["ffprobe", "-v", "error", "-show_entries", "format=duration",
                                        "-of", "default=nw=1:nk=1", wav],
                                       check=True, capture_output=True, text=True).stdout)
        assert abs(seconds - 4) < 0.05, "ffprobe reads %.3f s" % seconds

        s.launch("-slideshow", folder, "-ODSlideShowEnhanceWithVelcronDontShow", "YES",
                 "-ODSlideShowSlideDuration", "2", "-ODSlideShowTransitionSpeed", "5",
                 "-ODSlideShowChangePictureMode", "0", "-ODSlideShowPlaysCorrespondingSoundFile", "YES")
        win = s.wait_window("^Slide Show$")
        x0, y0 = (s.width - w) // 2, (s.height - h) // 2
        # The slide's box read straight from the X server, a few milliseconds a look: a
        # whole screenshot through ImageMagick took longer than the last slide's second on
        # a loaded machine, and the wait for that slide missed it.
        screen = _Screen(s.display)

        def showing():
            px = np.asarray(screen.image(x0, y0, w, h)).astype(int)
            for i, picture in enumerate(pictures):
                if np.abs(px - picture).max() <= 2:
                    return i
            return None

        def appeared(index, what):
            """Polls the screen until the slide shows: (the time before the last look that
            did not see it, the time after the look that did)."""
            times = [time.monotonic()]

            def look():
                before = time.monotonic()
                if showing() == index:
                    times.append(time.monotonic())
                    return True
                times[0] = before
                return False
            wait_until(look, 60, what, interval=0.1,
                       doomed=window_gone(s, "^Slide Show$", "the show's window"))
            return times[0], times[-1]

        first_missed, _ = appeared(0, "the first slide on the screen")
        _, second_seen = appeared(1, "the second slide on the screen")
        # The slide's own time is two seconds (a second was too short for a loaded machine's
        # looks to see the next slide at all): only its sound keeps it longer. The longest the
        # slide can have been on the screen is measured, so that slow screenshots cannot
        # shorten it; a slide that went after its own two seconds is still short of it.
        held = second_seen - first_missed
        assert held >= seconds, "the slide with the sound went after %.2f s, before its %.2f s sound" % (held, seconds)
        # The pass goes on to the third picture, never to a slide of the WAV.
        wait_until(lambda: showing() == 2, 60, "the third slide on the screen", interval=0.1,
                   doomed=window_gone(s, "^Slide Show$", "the show's window"))
        wait_until(lambda: showing() == 0 or not s.windows("^Slide Show$"), 60, "the end of the pass", interval=0.1)
        if s.windows("^Slide Show$"):
            s.key(win, "Escape")
        s.wait_no_window("^Slide Show$")


if __name__ == "__main__":
    main(journey)
