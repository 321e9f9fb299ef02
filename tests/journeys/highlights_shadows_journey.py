"""Adjust > Highlights and Shadows... on a dark ramp: the fields show the neutral 0.00 and
1.00. With the pointer resting on the Shadows slider, Up three times raises shadows by 0.1
each (0.30 in its field), stored at once. Cancel leaves the picture as it was (a Save As
has the source's pixels); reopened, the dialog shows 0.30 still, and OK lightens the dark
tones of the saved file while the black stays black or lighter and nothing gets darker."""

import os

from journey import Session, extents, full_size, main, save_as, text, wait_until

TITLE = "^Highlights and Shadows$"


def grey_levels(path):
    from PIL import Image
    with Image.open(path) as im:
        return list(im.convert("L").getdata())


def open_dialog(s, win):
    s.menu(win, "Adjust", "Highlights and Shadows...")
    dialog = s.wait_window(TITLE)
    shadows = s.wait_control(dialog, role="text", index=0)
    highlights = s.wait_control(dialog, role="text", index=1)
    return dialog, shadows, highlights


def journey():
    from PIL import Image
    with Session(accessibility=True) as s:
        width, height = (400, 200) if full_size() else (120, 40)
        source = os.path.join(s.work, "dark.png")
        ramp = Image.new("RGB", (width, height))
        for x in range(width):
            v = 10 + x * 100 // width
            ramp.paste((v, v, v), (x, 0, x + 1, height))
        ramp.save(source)
        levels = grey_levels(source)
        s.launch(source)
        win = s.wait_window(r"^dark\.png")

        dialog, shadows, highlights = open_dialog(s, win)
        wait_until(lambda: text(shadows) == "0.00" and text(highlights) == "1.00", 30,
                   "the neutral values (%r, %r)" % (text(shadows), text(highlights)))
        slider = s.wait_control(dialog, role="slider", index=0)
        x, y, w, h = extents(slider)
        s.activate(dialog)
        s.run(["xdotool", "mousemove", "--sync", str(x + 4), str(y + h // 2)])
        for _ in range(3):
            s.run(["xdotool", "key", "Up"])
        wait_until(lambda: text(shadows) == "0.30", 30, "three Up presses to give 0.30 (%r)" % text(shadows))
        s.press(s.wait_control(dialog, name="^Cancel$", role="push button"))
        s.wait_no_window(TITLE)
        assert grey_levels(save_as(s, win, "cancelled.png")) == levels, "Cancel changed the picture"

        dialog, shadows, highlights = open_dialog(s, win)
        wait_until(lambda: text(shadows) == "0.30", 30, "the stored shadows 0.30 (%r)" % text(shadows))
        s.key(dialog, "Return")
        s.wait_no_window(TITLE)
        after = grey_levels(save_as(s, win, "lighter.png"))
        assert all(a >= v for a, v in zip(after, levels)), "a tone got darker"
        lighter = sum(1 for a, v in zip(after, levels) if a > v + 2)
        assert lighter > len(levels) // 2, "the dark tones were not lightened (%d of %d)" % (lighter, len(levels))


if __name__ == "__main__":
    main(journey)
