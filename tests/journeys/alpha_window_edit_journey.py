"""An edit in a picture's alpha-channel window is the picture's: on a PNG with a
transparent left half, Image > Show Alpha Channel in New Window, Adjust > Invert there.
The picture's window is marked edited, and Ctrl+Q asks whether to save it; Save writes
the picture and the program ends. Pillow reads the file's alpha inverted: the left half
opaque, the right half transparent."""

import os

from journey import Session, main, wait_until


def journey():
    from PIL import Image
    with Session(accessibility=True) as s:
        png = os.path.join(s.work, "alpha.png")
        im = Image.new("RGBA", (120, 80), (40, 160, 90, 255))
        for y in range(80):
            for x in range(60):
                im.putpixel((x, y), (40, 160, 90, 0))
        im.save(png)
        app = s.launch(png)
        win = s.wait_window(r"^alpha\.png")
        before = set(s.windows("."))
        s.menu(win, "Image", "Show Alpha Channel in New Window")
        mask = wait_until(lambda: next(iter(set(s.windows(".")) - before - {win}), None), 30,
                          "the alpha channel's window")
        s.wait_title(mask, r"Opacifier")
        s.activate(mask)
        s.menu(mask, "Adjust", "Invert")
        s.wait_title(mask, r"\*$")
        s.wait_title(win, r"^alpha\.png\b.*\*$")
        s.key(mask, "ctrl+q")
        s.wait_control(name=r"(?s)Do you want to save the changes.*alpha\.png.*", role="label")
        s.press(s.wait_control(name="^Save$", role="push button"))
        assert s.wait_exit(app, 60) == 0
        with Image.open(png) as saved:
            alpha = saved.convert("RGBA").getchannel("A")
            left, right = alpha.getpixel((20, 40)), alpha.getpixel((100, 40))
        assert (left, right) == (255, 0), "the saved alpha is %d left and %d right, not inverted" % (left, right)


if __name__ == "__main__":
    main(journey)
