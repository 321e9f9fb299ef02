"""Effects > Edges and Frames... on a 3:2 picture: "Rounded Corners" chosen in the mask
list, the mask's lower-left corner dragged in the preview to the preview's middle (it
shrinks about its upper-right corner, keeping its shape), OK, Save As PNG. Pillow reads
the saved file: the top-right quarter keeps the picture's colour (the mask lies there),
the rest is white (the fill option's default), including the quarter's rounded corner."""

import os

import numpy as np
from PIL import Image

from journey import Session, extents, main, save_as, wait_until

TITLE = "^Edges and Frames$"
COLOUR = (40, 120, 200)


def journey():
    with Session(accessibility=True) as s:
        w, h = 300, 200
        path = os.path.join(s.work, "picture.png")
        Image.fromarray(np.full((h, w, 3), COLOUR, dtype=np.uint8)).save(path)
        s.launch(path)
        win = s.wait_window(r"^picture\.png")
        s.menu(win, "Effects", "Edges and Frames...")
        dialog = s.wait_window(TITLE)
        s.press(s.wait_control(dialog, name="^Rounded Corners$", role="table cell"))
        preview = s.wait_control(dialog, name="^Preview$")
        px, py, pw, ph = extents(preview)
        assert (pw, ph) == (400, 300), "the preview is %dx%d" % (pw, ph)
        # The 3:2 picture fills the inset width; the mask covers it: its lower-left handle
        # lies 5 points inside the picture's lower-left corner.
        shown = (pw - 3) / 1.5
        bottom = py + 1.5 + (ph - 3 - shown) / 2 + shown
        start = (px + 1.5 + 5, int(bottom - 5))
        middle = (px + pw // 2, py + ph // 2)
        argv = ["xdotool", "mousemove", "--sync", str(int(start[0])), str(start[1]), "mousedown", "1"]
        for i in range(1, 11):
            argv += ["mousemove", "--sync", str(int(start[0] + (middle[0] - start[0]) * i / 10)),
                     str(int(start[1] + (middle[1] - start[1]) * i / 10))]
        argv += ["mouseup", "1"]
        s.run(argv)
        s.press(s.wait_control(dialog, name="^OK$", role="push button"))
        s.wait_no_window(TITLE)

        saved = save_as(s, win, "framed.png")
        with Image.open(saved) as out:
            got = np.asarray(out.convert("RGB"), dtype=np.int16)
        assert got.shape == (h, w, 3), "the saved picture is %s" % (got.shape,)

        def near(pixel, colour, tolerance=6):
            return int(np.abs(got[pixel[1], pixel[0]] - np.array(colour)).max()) <= tolerance

        white = (255, 255, 255)
        for p in [(75, 150), (75, 50), (225, 150), (2, 2), (298, 198)]:
            assert near(p, white), "the pixel %s outside the mask is %s, not white" % (p, got[p[1], p[0]])
        for p in [(225, 50), (180, 20), (280, 80)]:
            assert near(p, COLOUR), "the pixel %s under the mask is %s, not the picture's" % (p, got[p[1], p[0]])
        # The quarter's own corners are rounded off.
        assert near((w // 2 + 1, 1), white), "the mask's top-left corner is not rounded off"


if __name__ == "__main__":
    main(journey)
