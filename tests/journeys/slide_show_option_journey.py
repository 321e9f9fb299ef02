"""ordalith -slideshow of a photo, moved on by hand, at its own size: holding Alt once the
slide's transition has ended opens the zoom view over the slide (the accessibility bus
shows it), and letting Alt go closes it again while it is not zoomed in. With Alt held
the = key zooms the photo to 125 % (as Pillow enlarges it); letting Alt go then keeps
the zoomed view on the screen."""

import os

from journey import Session, full_size, main, wait_until, window_gone


def journey():
    import numpy as np
    from PIL import Image, ImageDraw
    w, h = (480, 360) if full_size() else (240, 180)
    photo = Image.new("RGB", (w, h), (250, 220, 60))
    d = ImageDraw.Draw(photo)
    d.rectangle((w // 4, h // 4, w * 3 // 4 - 1, h * 3 // 4 - 1), fill=(30, 30, 140))
    with Session(accessibility=True) as s:
        folder = os.path.join(s.work, "show")
        os.makedirs(folder)
        photo.save(os.path.join(folder, "a.png"))
        photo.save(os.path.join(folder, "b.png"))
        expected = np.asarray(photo).astype(int)
        s.launch("-slideshow", folder, "-ODSlideShowEnhanceWithVelcronDontShow", "YES",
                 "-ODSlideShowChangePictureMode", "1", "-ODSlideShowScreenMode", "0",
                 "-ODSlideShowTransitionSpeed", "5", "-ODSlideShowSlideDuration", "30")
        show = s.wait_window("^Slide Show$")

        def centre(cw, ch):
            with Image.open(s.screenshot(os.path.join(s.dir, "screen.png"))) as im:
                px = np.asarray(im.convert("RGB")).astype(int)
            x0, y0 = (s.width - cw) // 2, (s.height - ch) // 2
            return px[y0:y0 + ch, x0:x0 + cw]

        wait_until(lambda: np.abs(centre(w, h) - expected).max() <= 2, 60, "the photo on the screen", interval=0.2,
                   doomed=window_gone(s, "^Slide Show$", "the show's window"))

        def zoom_view():
            return s.controls("^Slide Show$", name="Zoom View")

        def alt(down):
            s.run(["xdotool", "keydown" if down else "keyup", "alt"])

        s.activate(show)
        # The zoom view opens only once the transition has ended: Alt that came while it
        # still ran (the photo already looks whole on a slow machine) is given again.
        for attempt in range(4):
            alt(True)
            try:
                wait_until(zoom_view, 10 if attempt < 3 else 30, "the zoom view while Alt is held", interval=0.2)
                break
            except TimeoutError:
                alt(False)
                if attempt == 3:
                    raise
        alt(False)
        wait_until(lambda: not zoom_view(), 30, "the zoom view to close with Alt let go", interval=0.2)

        zw, zh = w * 5 // 4, h * 5 // 4
        enlarged = np.asarray(photo.resize((zw, zh), Image.BILINEAR)).astype(int)

        def zoomed():
            diff = np.abs(centre(zw, zh) - enlarged)
            return diff.mean() <= 4 and (diff.max(axis=2) > 60).mean() < 0.02
        alt(True)
        wait_until(zoom_view, 30, "the zoom view with Alt held again", interval=0.2)
        # The window manager takes Alt with the wheel for itself; the zoom key serves.
        s.run(["xdotool", "key", "equal"])
        wait_until(zoomed, 30, "the photo zoomed to 125 % with Alt held", interval=0.2)
        alt(False)
        wait_until(zoomed, 10, "the zoomed photo after Alt was let go", interval=0.2)
        assert zoom_view(), "the zoomed view closed when Alt was let go"

        s.key(show, "Escape")
        s.wait_no_window("^Slide Show$")


if __name__ == "__main__":
    main(journey)
