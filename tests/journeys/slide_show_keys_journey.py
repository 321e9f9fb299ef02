"""The browser's Image > Slide Show over a folder of three photos: each slide comes in
through its transition and then stands on the screen pixel for pixel as Pillow draws the
photo; the right arrow and Space step forward, the left arrow steps back, Page Down at the
end of a show that does not repeat goes on with the first photo, the up arrow pauses an
automatic show (the slide stays past its time) and resumes it, moving the pointer brings
no navigation overlay while the "Navigation toolbar" setting is off, and Escape ends the
show with the browser still there."""

import os
import subprocess
import time

from journey import Session, full_size, main, wait_steady, wait_until


def journey():
    import numpy as np
    from PIL import Image, ImageDraw
    w, h = (640, 480) if full_size() else (320, 240)
    photos = []
    for i, colour in enumerate([(200, 40, 40), (40, 160, 220), (240, 210, 60)]):
        im = Image.new("RGB", (w, h), colour)
        d = ImageDraw.Draw(im)
        d.ellipse((w // 4, h // 4, w * 3 // 4, h * 3 // 4), fill=(255 - colour[0], 255 - colour[1], 90 + 40 * i))
        d.rectangle((10, 10, 10 + 30 * (i + 1), 40), fill=(0, 0, 0))
        photos.append(im)

    with Session(accessibility=True) as s:
        folder = os.path.join(s.work, "photos")
        os.makedirs(folder)
        for i, im in enumerate(photos):
            im.save(os.path.join(folder, "photo%d.png" % (i + 1)))
        expected = [np.asarray(Image.open(os.path.join(folder, "photo%d.png" % (i + 1))).convert("RGB")).astype(int)
                    for i in range(3)]
        # Transitions of a second and a half; the show moves on only by hand at first.
        s.launch("-browser", folder, "-ODSlideShowEnhanceWithVelcronDontShow", "YES",
                 "-ODSlideShowTransitionSpeed", "4", "-ODSlideShowSlideDuration", "30")
        browser = s.wait_window("^photos$")
        x0, y0 = (s.width - w) // 2, (s.height - h) // 2

        def grab():
            with Image.open(s.screenshot(os.path.join(s.dir, "screen.png"))) as im:
                return np.asarray(im.convert("RGB")).astype(int)

        def showing(index):
            px = grab()[y0:y0 + h, x0:x0 + w]
            return np.abs(px - expected[index]).max() <= 2

        def wait_shows(index, what):
            wait_until(lambda: showing(index), 60, what, interval=0.2,
                       doomed=lambda: None if s.windows("^Slide Show$") else "the show's window is gone")

        from slide_show_journey import menu_enabled
        wait_until(lambda: menu_enabled(s, browser, "^photos$"), 60, "Image > Slide Show to be enabled",
                   interval=0.3)
        s.menu(browser, "Image", "Slide Show")
        show = s.wait_window("^Slide Show$")
        wait_shows(0, "the first photo after its fade from black")

        s.key(show, "Right")
        wait_shows(1, "the second photo after the right arrow")
        s.key(show, "space")
        wait_shows(2, "the third photo after Space")
        s.key(show, "Left")
        wait_shows(1, "the second photo again after the left arrow")
        s.key(show, "Right")
        wait_shows(2, "the third photo again")
        # At the end of a show that does not repeat, Page Down goes on with the first.
        s.key(show, "Next")
        wait_shows(0, "the first photo after Page Down at the end")
        # Without the "Navigation toolbar" setting (its factory state) moving the pointer
        # brings no navigation overlay: once the key pressed after the moves has stepped,
        # the moves have been handled too, and no overlay is there.
        s.run(["xdotool", "mousemove", "--sync", "200", "200"])
        s.run(["xdotool", "mousemove", "--sync", "260", "240"])
        s.key(show, "Right")
        wait_shows(1, "the second photo after the right arrow")
        assert not s.windows("^Slide Show Navigation$"), "the navigation overlay shows with its setting off"
        s.key(show, "Escape")
        s.wait_no_window("^Slide Show$")
        # The browser comes back in front once the show's window has gone.
        s.wait_window("^photos$", 30)

    def region(s):
        with Image.open(s.screenshot(os.path.join(s.dir, "screen.png"))) as im:
            return np.asarray(im.convert("RGB")).astype(int)[y0:y0 + h, x0:x0 + w]

    def showing_in(s, index):
        return np.abs(region(s) - expected[index]).max() <= 2

    def playback(s):
        out = subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.mpris.MediaPlayer2.ordalith",
                              "/org/mpris/MediaPlayer2", "org.freedesktop.DBus.Properties.Get",
                              "string:org.mpris.MediaPlayer2.Player", "string:PlaybackStatus"],
                             env=s.env(), capture_output=True, text=True).stdout
        return "Paused" if '"Paused"' in out else "Playing" if '"Playing"' in out else None

    # The session bus (started with the accessibility bus) carries the show's media player.
    with Session(accessibility=True) as s:
        folder = os.path.join(s.work, "photos")
        os.makedirs(folder)
        for i, im in enumerate(photos):
            im.save(os.path.join(folder, "photo%d.png" % (i + 1)))
        duration = 3
        s.launch("-slideshow", folder, "-ODSlideShowEnhanceWithVelcronDontShow", "YES",
                 "-ODSlideShowChangePictureMode", "0", "-ODSlideShowSlideDuration", str(duration),
                 "-ODSlideShowTransitionSpeed", "4")
        show = s.wait_window("^Slide Show$")
        x0, y0 = (s.width - w) // 2, (s.height - h) // 2
        wait_until(lambda: showing_in(s, 0), 60, "the first photo", interval=0.2,
                   doomed=lambda: None if s.windows("^Slide Show$") else "the show's window is gone")
        s.key(show, "Up")
        # The pause is taken once the show says so on the bus (its media player's status):
        # on a loaded machine the first slide's time may run out before the key is read,
        # so the slide held is the one shown then (the first, or the second or a frame of
        # the transition to it). It stays well past its duration and transition.
        wait_until(lambda: playback(s) == "Paused", 20, "the show to say it is paused after the up arrow")
        held = wait_steady(lambda: region(s).tobytes(), 20, "the paused slide", interval=0.5)
        was = next((i for i in range(3) if showing_in(s, i)), None)
        until = time.monotonic() + 2.5 * (duration + 1.5)
        while time.monotonic() < until:
            now = region(s)
            assert now.tobytes() == held or np.abs(now - np.frombuffer(held, dtype=now.dtype).reshape(
                now.shape)).max() <= 2, "the paused show moved on (it showed %s when paused)" % (
                    "photo %d" % (was + 1) if was is not None else "a frame of a transition")
            time.sleep(0.5)
        assert playback(s) == "Paused", "the show says it plays again while nothing resumed it"
        s.key(show, "Up")
        after = [was + 1] if was is not None and was < 2 else [1, 2]
        wait_until(lambda: any(showing_in(s, i) for i in after), 60,
                   "photo %s once the show resumed" % " or ".join(str(i + 1) for i in after), interval=0.2,
                   doomed=lambda: "the show ended" if not s.windows("^Slide Show$") else None)
        s.key(show, "Escape")
        s.wait_no_window("^Slide Show$")


if __name__ == "__main__":
    main(journey)
