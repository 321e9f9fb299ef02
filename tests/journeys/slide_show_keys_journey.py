"""The browser's Image > Slide Show over a folder of three photos: each slide comes in
through its transition and then stands on the screen pixel for pixel as Pillow draws the
photo; the right arrow and Space step forward, the left arrow steps back, Page Down at the
end of a show that does not repeat goes on with the first photo, the up arrow pauses an
automatic show (the slide stays past its time) and resumes it, moving the pointer brings
no navigation overlay while the "Navigation toolbar" setting is off, and Escape ends the
show with the browser still there."""

import os
import time

from journey import Session, full_size, main, wait_until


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
            wait_until(lambda: showing(index), 60, what, interval=0.2)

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

    def showing_in(s, index):
        with Image.open(s.screenshot(os.path.join(s.dir, "screen.png"))) as im:
            px = np.asarray(im.convert("RGB")).astype(int)
        return np.abs(px[y0:y0 + h, x0:x0 + w] - expected[index]).max() <= 2

    with Session() as s:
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
        wait_until(lambda: showing_in(s, 0), 60, "the first photo", interval=0.2)
        s.key(show, "Up")
        # Paused: the slide stays well past its duration and transition.
        until = time.monotonic() + 2.5 * (duration + 1.5)
        while time.monotonic() < until:
            assert showing_in(s, 0), "the paused show moved on"
            time.sleep(0.5)
        s.key(show, "Up")
        wait_until(lambda: showing_in(s, 1), 60, "the second photo once the show resumed", interval=0.2)
        s.key(show, "Escape")
        s.wait_no_window("^Slide Show$")


if __name__ == "__main__":
    main(journey)
