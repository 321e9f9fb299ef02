"""Adjust > Threshold... on a grey ramp: the field shows the stored 128; typing 100 and OK
turns every pixel white from level 100 up and black below it (checked in the saved file
with Pillow, away from the levels next to the threshold, where the kernel's rounding of
the luminance decides). Opening the dialog again shows 100, kept from the OK; typing 200
and Cancel leaves the picture as it was."""

import os

from journey import Session, full_size, main, save_as, text, type_into, wait_until

TITLE = "^Threshold$"


def grey_levels(path):
    from PIL import Image
    with Image.open(path) as im:
        return list(im.convert("L").getdata())


def journey():
    from PIL import Image
    with Session(accessibility=True) as s:
        width, height = (512, 200) if full_size() else (256, 40)
        source = os.path.join(s.work, "ramp.png")
        ramp = Image.new("RGB", (width, height))
        for x in range(width):
            v = x * 256 // width
            ramp.paste((v, v, v), (x, 0, x + 1, height))
        ramp.save(source)
        levels = grey_levels(source)
        s.launch(source)
        win = s.wait_window(r"^ramp\.png")

        s.menu(win, "Adjust", "Threshold...")
        dialog = s.wait_window(TITLE)
        field = s.wait_control(dialog, role="text", index=0)
        wait_until(lambda: text(field) == "128", 30, "the stored threshold 128 (%r)" % text(field))
        type_into(s, dialog, field, "100")
        wait_until(lambda: text(field) == "100", 30, "the field to keep 100 (%r)" % text(field))
        s.key(dialog, "Return")
        s.wait_no_window(TITLE)
        after = grey_levels(save_as(s, win, "threshold.png"))
        wrong = [(v, a) for v, a in zip(levels, after) if abs(v - 100) > 2 and a != (255 if v >= 100 else 0)]
        assert not wrong, "pixels not at the threshold's black or white: %r" % wrong[:5]

        s.menu(win, "Adjust", "Threshold...")
        dialog = s.wait_window(TITLE)
        field = s.wait_control(dialog, role="text", index=0)
        wait_until(lambda: text(field) == "100", 30, "the threshold kept from OK (%r)" % text(field))
        type_into(s, dialog, field, "200")
        s.press(s.wait_control(dialog, name="^Cancel$", role="push button"))
        s.wait_no_window(TITLE)
        assert grey_levels(save_as(s, win, "cancelled.png")) == after, "Cancel changed the picture"


if __name__ == "__main__":
    main(journey)
