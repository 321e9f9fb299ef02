"""ordalith -slideshow over an animated GIF and a photo, moved on by hand, with animated
GIFs set to loop: the GIF's three frames play in the slide's place and come round again
(the first colour is back after the last one showed); the right arrow brings the photo,
which stands pixel for pixel as Pillow drew it; the = key then opens the zoom view and
zooms one step (100 % to 125 %): the photo on the screen equals Pillow's enlargement of
it, centred, and the minus key brings it back to the size the slide showed, never
smaller; Escape ends the show."""

import os

from journey import Session, full_size, main, wait_until, window_gone


def journey():
    import numpy as np
    from PIL import Image, ImageDraw
    w, h = (480, 360) if full_size() else (240, 180)
    colours = [(230, 40, 40), (40, 200, 60), (40, 70, 230)]
    photo = Image.new("RGB", (w, h), (250, 220, 60))
    d = ImageDraw.Draw(photo)
    d.rectangle((w // 4, h // 4, w * 3 // 4 - 1, h * 3 // 4 - 1), fill=(30, 30, 140))
    d.rectangle((w // 2 - 8, 10, w // 2 + 8, h - 10), fill=(200, 30, 200))

    with Session(accessibility=True) as s:
        folder = os.path.join(s.work, "show")
        os.makedirs(folder)
        frames = [Image.new("RGB", (w, h), c) for c in colours]
        frames[0].save(os.path.join(folder, "a.gif"), save_all=True, append_images=frames[1:], duration=400,
                       loop=0)
        photo.save(os.path.join(folder, "b.png"))
        expected = np.asarray(Image.open(os.path.join(folder, "b.png")).convert("RGB")).astype(int)

        # Mode 1: the show moves on only by hand; real size on the screen (screen mode 0).
        s.launch("-slideshow", folder, "-ODSlideShowEnhanceWithVelcronDontShow", "YES",
                 "-ODSlideShowChangePictureMode", "1", "-ODSlideShowScreenMode", "0",
                 "-ODSlideShowTransitionSpeed", "5", "-ODSlideShowSlideDuration", "30",
                 "-ODSlideshowLoopGIFAnimations", "YES")
        show = s.wait_window("^Slide Show$")

        def grab():
            with Image.open(s.screenshot(os.path.join(s.dir, "screen.png"))) as im:
                return np.asarray(im.convert("RGB")).astype(int)

        def centre(px, cw, ch):
            x0, y0 = (s.width - cw) // 2, (s.height - ch) // 2
            return px[y0:y0 + ch, x0:x0 + cw]

        def frame_shown():
            px = centre(grab(), w, h)
            for i, c in enumerate(colours):
                if np.abs(px - np.array(c)).max() <= 6:
                    return i
            return None

        # The GIF plays round: its last frame, then its first again.
        seen = []

        def came_round():
            i = frame_shown()
            if i is not None and (not seen or seen[-1] != i):
                seen.append(i)
            return 2 in seen and seen[-1] == 0 and seen.index(2) < len(seen) - 1
        wait_until(came_round, 60, "the GIF's frames to come round again", interval=0.1,
                   doomed=window_gone(s, "^Slide Show$", "the show's window"))

        s.key(show, "Right")
        wait_until(lambda: np.abs(centre(grab(), w, h) - expected).max() <= 2, 60, "the photo after the arrow",
                   interval=0.2,
                   doomed=window_gone(s, "^Slide Show$", "the show's window"))

        # One zoom step: the photo at 125 %, centred, as Pillow enlarges it.
        zw, zh = w * 5 // 4, h * 5 // 4
        enlarged = np.asarray(photo.resize((zw, zh), Image.BILINEAR)).astype(int)

        def zoomed():
            diff = np.abs(centre(grab(), zw, zh) - enlarged)
            return diff.mean() <= 4 and (diff.max(axis=2) > 60).mean() < 0.02
        # The zoom view opens only once the slide's transition has ended: a key that came
        # while it still ran (the photo already looks whole on a slow machine) is dropped,
        # and the photo stays as it was; the key is then given again.
        for attempt in range(4):
            s.key(show, "equal")
            try:
                wait_until(zoomed, 10 if attempt < 3 else 30, "the photo zoomed to 125 %", interval=0.2)
                break
            except TimeoutError:
                if attempt == 3 or np.abs(centre(grab(), w, h) - expected).max() > 2:
                    raise

        # Zooming out stops at the slide's own size.
        for _ in range(3):
            s.key(show, "minus")
        wait_until(lambda: np.abs(centre(grab(), w, h) - expected).mean() <= 3, 30, "the photo at its size again",
                   interval=0.2)
        px = grab()
        outside = centre(px, w + 20, h + 20)
        assert np.abs(outside[2:8, 2:8] - np.array([0, 0, 0])).max() <= 2, "zoomed out below the slide's size"

        s.key(show, "Escape")
        s.wait_no_window("^Slide Show$")


if __name__ == "__main__":
    main(journey)
