"""The film controls of an animated GIF: the buttons show the application's own pictures
(found on the screen as drawn in Resources/Images, not a font's empty boxes), the bar
shows the frame as "1 of 3" as a 3-page TIFF's page field does, and Next Frame, Previous
Frame and Play change the frame shown."""

import os

from journey import Session, extents, full_size, main, text, wait_until

IMAGES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "Resources", "Images")
FRAMES = [(220, 30, 30), (30, 200, 40), (30, 60, 220)]


def icon_shown(s, control, name):
    """Whether the button shows the resource picture: the picture composited over the
    button's own background is found within the button, pixel for pixel."""
    import numpy
    from PIL import Image
    # Away from the buttons: a button under the pointer is drawn raised.
    s.run(["xdotool", "mousemove", "--sync", str(s.width - 5), str(s.height - 5)])
    x, y, w, h = extents(control)
    shot = Image.open(s.screenshot(os.path.join(s.dir, "screen.png"))).convert("RGB").crop((x, y, x + w, y + h))
    icon = Image.open(os.path.join(IMAGES, name + ".png")).convert("RGBA")
    shown = numpy.asarray(shot).astype(int)
    background = Image.new("RGBA", icon.size, shot.getpixel((1, 1)) + (255,))
    want = numpy.asarray(Image.alpha_composite(background, icon).convert("RGB")).astype(int)
    ih, iw = want.shape[:2]
    best = 255
    for oy in range(0, max(1, h - ih + 1)):
        for ox in range(0, max(1, w - iw + 1)):
            part = shown[oy:oy + ih, ox:ox + iw]
            if part.shape == want.shape:
                best = min(best, float(abs(part - want).mean()))
    return best < 6


def centre(s, win):
    from PIL import Image
    im = Image.open(s.screenshot(os.path.join(s.dir, "window.png"), win)).convert("RGB")
    return im.getpixel((im.width // 2, im.height // 2))


def close_to(a, b):
    return all(abs(p - q) <= 8 for p, q in zip(a, b))


def journey():
    from PIL import Image
    width, height = (2000, 1500) if full_size() else (80, 60)
    with Session(accessibility=True) as s:
        frames = []
        for colour in FRAMES:
            im = Image.new("RGB", (width, height), colour)
            im.paste((255, 255, 255), (0, 0, max(4, width // 20), max(3, height // 20)))
            frames.append(im)
        gif = os.path.join(s.work, "film.gif")
        frames[0].save(gif, save_all=True, append_images=frames[1:], duration=150, loop=0)
        tiff = os.path.join(s.work, "pages.tif")
        frames[0].save(tiff, save_all=True, append_images=frames[1:])

        s.launch(gif, tiff)
        win = s.wait_window(r"film\.gif")
        pages = s.wait_window(r"pages\.tif")
        def page_text():
            # Asked again each time: the bottom bar's fields are made anew as the window settles.
            for field in s.controls(pages, role="text"):
                if " of " in (text(field) or ""):
                    return text(field)
            return None
        wait_until(lambda: page_text() == "1 of 3", 30, "the TIFF's page field to show 1 of 3")
        s.activate(win)

        previous = s.wait_control(win, name="Previous Frame", role="push button")
        play = s.wait_control(win, name="Play", role="push button")
        following = s.wait_control(win, name="Next Frame", role="push button")
        for control, name in ((previous, "small_play_prev_bw"), (play, "small_play_play_bw"),
                              (following, "small_play_next_bw")):
            wait_until(lambda: icon_shown(s, control, name), 20, "the button to show %s" % name)

        def frame_text():
            for label in s.controls(win, role="label"):
                if " of " in (text(label) or ""):
                    return text(label)
            return None
        wait_until(lambda: frame_text() == "1 of 3", 30, "the film to show 1 of 3")
        wait_until(lambda: close_to(centre(s, win), FRAMES[0]), 30, "the first frame")

        s.press(following)
        wait_until(lambda: frame_text() == "2 of 3", 30, "Next Frame to show 2 of 3")
        wait_until(lambda: close_to(centre(s, win), FRAMES[1]), 30, "the second frame")
        s.press(previous)
        wait_until(lambda: frame_text() == "1 of 3", 30, "Previous Frame to show 1 of 3")
        s.press(previous)
        wait_until(lambda: frame_text() == "3 of 3", 30, "Previous Frame on the first frame to show the last")

        # Play runs through the frames; the button then shows the pause picture.
        s.press(play)
        pause = s.wait_control(win, name="Pause", role="push button")
        wait_until(lambda: icon_shown(s, pause, "small_play_pause_bw"), 20, "the pause picture while playing")
        seen = set()
        wait_until(lambda: seen.add(frame_text()) or len(seen) >= 3, 60, "the film to play through its frames")
        s.press(pause)
        s.wait_control(win, name="Play", role="push button")


if __name__ == "__main__":
    main(journey)
