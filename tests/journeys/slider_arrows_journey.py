"""The value sliders of an effect dialog take the arrow keys while the pointer is over
them: Adjust > Brightness and Contrast..., the pointer rests on the Brightness slider
(no click), Up raises the value by 10 and Right by 1, and the field beside it follows (showing the
value less the neutral 100).
Once the pointer has left the slider the keys no longer reach it. Dragging the slider's
knob to its right end takes the value to the top of its range. After OK the picture on
the screen is brighter than before."""

import os

from journey import Session, extents, main, text, wait_until

GREY = (90, 90, 90)


def screen(s):
    from PIL import Image
    return Image.open(s.screenshot(os.path.join(s.dir, "screen.png"))).convert("RGB")


def picture_grey(s, win):
    """The grey the picture shows at the middle of the window's inside."""
    x, y, w, h = s.geometry(win)
    im = screen(s)
    return im.getpixel((x + w // 2, y + h // 2))


def journey():
    from PIL import Image
    with Session(accessibility=True) as s:
        path = os.path.join(s.work, "grey.png")
        Image.new("RGB", (1200, 900), GREY).save(path)
        s.launch(path)
        win = s.wait_window(r"^grey\.png")
        before = wait_until(lambda: (lambda p: p if max(abs(p[i] - GREY[i]) for i in range(3)) <= 3 else None)(
            picture_grey(s, win)), 30, "the picture on the screen")

        s.menu(win, "Adjust", "Brightness and Contrast...")
        dialog = s.wait_window("^Brightness and Contrast$")
        slider = s.wait_control(dialog, role="slider", index=0)
        field = s.wait_control(dialog, role="text", index=0)
        wait_until(lambda: text(field) == "0", 30, "the Brightness field to show 0 (the neutral 100)")

        x, y, w, h = extents(slider)
        # The pointer rests on the slider's left end, away from its knob: no click.
        s.activate(dialog)
        s.run(["xdotool", "mousemove", "--sync", str(x + 4), str(y + h // 2)])
        s.run(["xdotool", "key", "Up"])
        wait_until(lambda: text(field) == "10", 30, "Up over the slider to raise Brightness to 110 (%r)" % text(field))
        s.run(["xdotool", "key", "Right"])
        wait_until(lambda: text(field) == "11", 30, "Right over the slider to raise it by 1 (%r)" % text(field))

        # Away from the slider the arrows do not reach it.
        dx, dy, dw, dh = s.geometry(dialog)
        s.run(["xdotool", "mousemove", "--sync", str(dx + dw - 6), str(dy + 6)])
        s.run(["xdotool", "key", "Up"])
        s.run(["xdotool", "key", "Left"])
        # The second slider's hover proves events are flowing; the first keeps its value.
        second = s.control(dialog, role="slider", index=1)
        sx, sy, sw, sh = extents(second)
        s.run(["xdotool", "mousemove", "--sync", str(sx + 4), str(sy + sh // 2)])
        s.run(["xdotool", "key", "Right"])
        contrast = s.control(dialog, role="text", index=1)
        wait_until(lambda: text(contrast) == "1", 30, "Right over the Contrast slider (%r)" % text(contrast))
        assert text(field) == "11", "the keys reached the slider the pointer had left: %r" % text(field)

        # Drag the knob (at 111 of 0..200) to the slider's right end.
        knob = x + int(w * 111 / 200)
        s.run(["xdotool", "mousemove", "--sync", str(knob), str(y + h // 2), "mousedown", "1"])
        for step in range(1, 9):
            s.run(["xdotool", "mousemove", "--sync", str(knob + (x + w + 20 - knob) * step // 8), str(y + h // 2)])
        s.run(["xdotool", "mouseup", "1"])
        wait_until(lambda: text(field) == "100", 30, "the drag to take Brightness to 200 (%r)" % text(field))

        s.key(dialog, "Return")
        s.wait_no_window("^Brightness and Contrast$")
        after = wait_until(lambda: (lambda p: p if p[0] > before[0] + 20 else None)(picture_grey(s, win)), 30,
                           "the picture to be brighter than %r" % (before,))
        assert after[0] == after[1] == after[2], "the grey picture took a colour: %r" % (after,)


if __name__ == "__main__":
    main(journey)
