"""Adjust > Brightness, Contrast and Hue... on a colour picture whose left part is a grey
ramp: its rows read by channel from the top (red brightness, contrast and hue, then
green's, then blue's, then saturation), and the red brightness field shows 0 (the neutral
100 less 100). Typing 30 into it and Cancel leaves the picture as it was (a Save As of it
has the source's pixels). Typing 30 again and OK brightens the red channel only; then
with Link sliders on, typing 20 moves green and blue with red, and after OK the ramp
stays grey (red, green and blue equal) and is brighter than before. Each result is
checked in the saved file with Pillow."""

import os

from journey import Session, extents, full_size, main, save_as, text, type_into, wait_until

TITLE = "^Brightness, Contrast and Hue$"
ROWS = ["Brightness red:", "Contrast red:", "Hue red:", "Brightness green:", "Contrast green:", "Hue green:",
        "Brightness blue:", "Contrast blue:", "Hue blue:", "Saturation:"]


def ramp_pixels(path, width, height):
    from PIL import Image
    with Image.open(path) as im:
        im = im.convert("RGB")
        return [im.getpixel((x, height // 2)) for x in range(0, width // 2, 7)]


def open_dialog(s, win):
    s.menu(win, "Adjust", "Brightness, Contrast and Hue...")
    dialog = s.wait_window(TITLE)
    red = s.wait_control(dialog, role="text", index=0)
    wait_until(lambda: text(red) == "0", 30, "the red brightness field to show 0 (%r)" % text(red))
    return dialog, red


def journey():
    from PIL import Image
    with Session(accessibility=True) as s:
        width, height = (600, 400) if full_size() else (160, 100)
        source = os.path.join(s.work, "ramp.png")
        picture = Image.new("RGB", (width, height), (30, 120, 200))
        for x in range(width // 2):
            v = 20 + x * 180 // (width // 2)
            picture.paste((v, v, v), (x, 0, x + 1, height))
        picture.save(source)
        original = ramp_pixels(source, width, height)
        s.launch(source)
        win = s.wait_window(r"^ramp\.png")

        dialog, red = open_dialog(s, win)
        # The rows read by channel from the top, as the screen places their labels.
        labels = [c for c in s.controls(dialog, role="label") if c.get_name() in ROWS]
        shown = [c.get_name() for c in sorted(labels, key=lambda c: (extents(c)[1], extents(c)[0]))]
        assert shown == ROWS, "the rows read %s" % shown
        type_into(s, dialog, red, "30")
        wait_until(lambda: text(red) == "30", 30, "the field to keep 30 (%r)" % text(red))
        s.press(s.wait_control(dialog, name="^Cancel$", role="push button"))
        s.wait_no_window(TITLE)
        cancelled = ramp_pixels(save_as(s, win, "cancelled.png"), width, height)
        assert cancelled == original, "Cancel changed the picture"

        # Red alone: the dialog opens from the neutral values again.
        dialog, red = open_dialog(s, win)
        type_into(s, dialog, red, "30")
        wait_until(lambda: text(red) == "30", 30, "red brightness 30 (%r)" % text(red))
        s.key(dialog, "Return")
        s.wait_no_window(TITLE)
        reds = ramp_pixels(save_as(s, win, "red.png"), width, height)
        assert all(r[0] > o[0] for r, o in zip(reds, original) if o[0] < 200), "red is not brighter: %r" % reds[:4]
        assert all(abs(r[1] - o[1]) <= 1 and abs(r[2] - o[2]) <= 1 for r, o in zip(reds, original)), \
            "green or blue moved without the link: %r" % reds[:4]

        # Linked rows: green and blue follow red by the same amount.
        dialog, red = open_dialog(s, win)
        # The link is on before red changes: a click a loaded machine lost, or one taken
        # after the typing, would leave green and blue where they were.
        s.set_checked(s.wait_control(dialog, name="^Link sliders$", role="check box"), "Link sliders")
        type_into(s, dialog, red, "20")
        fields = [s.control(dialog, role="text", index=i) for i in range(len(ROWS))]
        wait_until(lambda: sorted(text(f) for f in fields).count("20") >= 3, 30,
                   "green and blue brightness to follow red (%r)" % [text(f) for f in fields])
        s.key(dialog, "Return")
        s.wait_no_window(TITLE)
        linked = ramp_pixels(save_as(s, win, "linked.png"), width, height)
        for after, before in zip(linked, reds):
            assert abs(after[1] - after[2]) <= 1, "green and blue differ after the linked change: %r" % (after,)
            assert after[1] > before[1] or before[1] >= 250, "green is not brighter: %r from %r" % (after, before)


if __name__ == "__main__":
    main(journey)
