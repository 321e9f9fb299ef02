"""ordalith -slideshow over three photos, moved on by hand: Tab shows the file list
palette with the show's files, the current one selected, in a frame it draws itself (a
dark title band over the list's black, no window manager's title bar); clicking the third
file's row puts its photo on the screen, pixel for pixel as Pillow drew it; Tab hides the
palette again; shown once more, its own close widget hides it; Escape ends the show."""

import os

from journey import Session, full_size, main, wait_until, window_gone


def journey():
    import numpy as np
    from PIL import Image
    w, h = (480, 360) if full_size() else (240, 180)
    colours = [(220, 50, 50), (50, 180, 70), (60, 80, 220)]
    with Session(accessibility=True) as s:
        folder = os.path.join(s.work, "photos")
        os.makedirs(folder)
        for i, c in enumerate(colours):
            Image.new("RGB", (w, h), c).save(os.path.join(folder, "photo%d.png" % (i + 1)))
        s.launch("-slideshow", folder, "-ODSlideShowEnhanceWithVelcronDontShow", "YES",
                 "-ODSlideShowChangePictureMode", "1", "-ODSlideShowScreenMode", "0",
                 "-ODSlideShowTransitionSpeed", "5", "-ODSlideShowSlideDuration", "30")
        show = s.wait_window("^Slide Show$")
        x0, y0 = (s.width - w) // 2, (s.height - h) // 2

        def showing(index):
            with Image.open(s.screenshot(os.path.join(s.dir, "screen.png"))) as im:
                px = np.asarray(im.convert("RGB")).astype(int)[y0:y0 + h, x0:x0 + w]
            return np.abs(px - np.array(colours[index])).max() <= 2

        wait_until(lambda: showing(0), 60, "the first photo", interval=0.2,
                   doomed=window_gone(s, "^Slide Show$", "the show's window"))
        s.key(show, "Tab")
        palette = s.wait_window("^File List$")
        # The drawn frame: the title band's grey at the top, the list's black below its
        # rows, and the window's whole outside being the palette's own (no title bar).
        px, py, pw, ph = s.settled_geometry(palette)
        with Image.open(s.screenshot(os.path.join(s.dir, "palette.png"), palette)) as im:
            frame = np.asarray(im.convert("RGB")).astype(int)
        band, below = frame[10, pw // 2], frame[ph - 20, pw // 2]
        assert np.abs(band - 46).max() <= 8, "the title band is %s, not the frame's grey" % band
        assert below.max() <= 12, "the list's middle is %s, not black" % below
        extents = s.run(["xprop", "-id", str(palette), "_NET_FRAME_EXTENTS"], check=False)
        assert "= 0, 0, 0, 0" in extents or "not found" in extents, "a title bar round the palette: " + extents
        rows = [c.get_name() for c in s.controls("^File List$", role="table cell")]
        assert rows == ["photo1.png", "photo2.png", "photo3.png"], rows
        s.press(s.wait_control("^File List$", name="photo3.png", role="table cell"))
        wait_until(lambda: showing(2), 60, "the third photo after its row was chosen", interval=0.2,
                   doomed=window_gone(s, "^Slide Show$", "the show's window"))
        s.key(show, "Tab")
        s.wait_no_window("^File List$")
        s.key(show, "Tab")
        s.wait_window("^File List$")
        s.press(s.wait_control("^File List$", name="^Close$", role="push button"))
        s.wait_no_window("^File List$")
        s.key(show, "Escape")
        s.wait_no_window("^Slide Show$")


if __name__ == "__main__":
    main(journey)
