"""Image > Adjust on a camera-size JPEG (a small one under the sanitizers): the side panel's
Brightness slider, dragged by its handle and then set with the arrow keys to +20, brightens
the canvas's preview. Cancel leaves the file's bytes, the picture and the title's edited
mark as they were. Set to +20 again, Apply brightens the picture itself: it is marked
edited, closing asks whether to save it, and saved it equals the picture before plus 20 in
every channel, held at 255 (computed with numpy), within a level."""

import os

from journey import (Session, cancel_save_question, extents, full_size, main, save_as, sha256, text, wait_steady,
                     wait_until)


def edited(s, win):
    return "*" in s.title(win)


def mean_level(s, win, box):
    from PIL import Image, ImageStat
    shot = Image.open(s.screenshot(os.path.join(s.dir, "screen.png"), win)).convert("L")
    return ImageStat.Stat(shot.crop(box)).mean[0]


def canvas_box(s, win):
    """A part of the window's own picture area: its left third, below the mode's bar."""
    x, y, w, h = s.geometry(win)
    return (10, h // 3, max(20, w // 3), max(h // 3 + 10, 2 * h // 3))


def set_brightness(s, win, value):
    """Drags the Brightness slider's handle to the right, then steps it with the arrow
    keys (the pointer resting on the slider) until its field reads the value."""
    slider = s.wait_control(win, name="^Brightness$", role="slider")
    field = s.wait_control(win, name="^Brightness$", role="text")
    wait_until(lambda: text(field) == "0", 30, "the neutral brightness (%r)" % text(field))
    # The mode's panel slides in from the window's edge: the handle is where it stays.
    x, y, w, h = wait_steady(lambda: extents(slider), 10, "the Brightness slider's place", interval=0.25)
    # The handle stands in the middle at the neutral value.
    cx, cy = x + w // 2, y + h // 2
    s.activate(win)
    s.run(["xdotool", "mousemove", "--sync", str(cx), str(cy), "mousedown", "1"])
    for step in range(1, 6):
        s.run(["xdotool", "mousemove", "--sync", str(cx + step * max(1, w // 60)), str(cy)])
    s.run(["xdotool", "mouseup", "1"])
    wait_until(lambda: text(field) not in ("", "0"), 30, "the drag to move the brightness (%r)" % text(field))

    # The slider takes the arrow keys while the pointer rests on it: it takes the focus
    # as the pointer comes in, so the pointer leaves it and comes back before the keys.
    def hover():
        s.activate(win)
        s.run(["xdotool", "mousemove", "--sync", str(x + w // 4), str(y - 2 * h)])
        s.run(["xdotool", "mousemove", "--sync", str(x + w // 4), str(cy)])

    hover()
    last = [None, 0]

    def stepped():
        shown = text(field)
        try:
            now = int(shown)
        except ValueError:
            return False
        if now == value:
            return True
        # A key that changed nothing: the focus went elsewhere, and the pointer comes in again.
        last[1] = last[1] + 1 if now == last[0] else 0
        last[0] = now
        if last[1] >= 3:
            hover()
            last[1] = 0
        s.run(["xdotool", "key", "Right" if now < value else "Left"])
        return False
    wait_until(stepped, 90, "the brightness field to read %d (%r)" % (value, text(field)), interval=0.2)


def journey():
    import numpy as np
    from PIL import Image
    with Session(accessibility=True) as s:
        width, height = (6000, 4000) if full_size() else (480, 320)
        source = os.path.join(s.work, "camera.jpg")
        xx = np.arange(width, dtype=np.int32)[None, :]
        yy = np.arange(height, dtype=np.int32)[:, None]
        picture = np.empty((height, width, 3), np.uint8)
        picture[..., 0] = xx * 255 // width
        picture[..., 1] = yy * 255 // height
        picture[..., 2] = (xx + yy) * 97 // (width + height) + 150
        picture[: height // 10, : width // 10] = (250, 245, 240)  # a marked, nearly white corner
        Image.fromarray(picture, "RGB").save(source, quality=92)
        s.launch(source)
        win = s.wait_window(r"^camera\.jpg")

        # The picture as the program reads it, and a file of it whose bytes Cancel must keep.
        before_path = save_as(s, win, "before.png")
        s.wait_title(win, r"before\.png")
        before = np.asarray(Image.open(before_path).convert("RGB"), dtype=np.int16)
        before_bytes = sha256(before_path)
        box = canvas_box(s, win)

        s.menu(win, "Image", "Adjust")
        s.wait_control(win, name="^Brightness$", role="slider")
        # Entering the mode changes nothing: the picture is not marked edited.
        assert not edited(s, win), "entering the mode marked the picture edited (%r)" % s.title(win)
        shown = mean_level(s, win, box)
        set_brightness(s, win, 20)
        wait_until(lambda: mean_level(s, win, box) > shown + 5, 60, "the canvas to show the brighter preview")
        s.press(s.wait_control(win, name="^Cancel$", role="push button"))
        # The title first (no walk of the controls while the pane's widgets go), then the panel.
        wait_until(lambda: not edited(s, win), 30, "Cancel to take the edited mark away (%r)" % s.title(win))
        wait_until(lambda: s.control(win, name="^Brightness$", role="slider") is None, 30, "the panel to close",
                   interval=1.0)
        assert sha256(before_path) == before_bytes, "Cancel changed the file"
        cancelled = np.asarray(Image.open(save_as(s, win, "cancelled.png")).convert("RGB"), dtype=np.int16)
        assert (cancelled == before).all(), "Cancel changed the picture"

        s.menu(win, "Image", "Adjust")
        set_brightness(s, win, 20)
        s.press(s.wait_control(win, name="^Apply$", role="push button"))
        wait_until(lambda: s.control(win, name="^Brightness$", role="slider") is None, 60, "the panel to close",
                   interval=1.0)
        wait_until(lambda: edited(s, win), 60, "Apply to mark the picture edited (%r)" % s.title(win))

        # Closing asks to save; its Cancel keeps the window.
        s.key(win, "ctrl+w")
        cancel_save_question(s)

        applied = np.asarray(Image.open(save_as(s, win, "applied.png")).convert("RGB"), dtype=np.int16)
        expected = np.minimum(before + 20, 255)
        assert applied.shape == expected.shape, (applied.shape, expected.shape)
        worst = int(np.abs(applied - expected).max())
        assert worst <= 1, "the applied picture differs from the picture + 20 by up to %d" % worst


if __name__ == "__main__":
    main(journey)
