"""The toolbox's colour table: a picture made 8-bit grey (Image > Colour Depth > 8-Bit
Grey) has a colour table, so a click on the toolbox's foreground swatch opens "Color
Table" instead of the colour panel. A click on the table's grey 100 makes it the
foreground colour, and the fill tool (Z) then fills the picture with it: the saved PNG
(read by Pillow) is grey 100 everywhere."""

import os

from journey import Session, extents, main, save_as, wait_until

GREY = 100


def grey_cell(s, table):
    """The screen point of the table's entry in grey 100, or None while it does not show."""
    from PIL import Image
    import numpy as np
    shot = s.screenshot(os.path.join(s.dir, "table.png"), table)
    a = np.asarray(Image.open(shot).convert("RGB")).astype(int)
    ys, xs = np.nonzero((a[..., 0] == GREY) & (a[..., 1] == GREY) & (a[..., 2] == GREY))
    if len(xs) < 4:
        return None
    tx, ty, _, _ = s.geometry(table)
    return tx + int(np.median(xs)), ty + int(np.median(ys))


def foreground_swatch(s, switcher):
    """The screen point of the foreground swatch in the toolbox's colour switcher: the
    middle of the square of the foreground colour (black, as a fresh session has it)
    where the screen shows the switcher; None while it does not show."""
    from PIL import Image
    import numpy as np
    x, y, w, h = extents(switcher)
    shot = s.screenshot(os.path.join(s.dir, "switcher.png"))
    a = np.asarray(Image.open(shot).convert("RGB").crop((x, y, x + w, y + h))).astype(int)
    # The places where a 16-point square lies wholly on black: only the swatch holds one
    # (the switcher's small icons are 13 points wide; the background swatch's frame
    # crosses the foreground one).
    black = np.pad((a.sum(-1) <= 30).astype(int), ((1, 0), (1, 0))).cumsum(0).cumsum(1)
    side = 16
    whole = black[side:, side:] - black[:-side, side:] - black[side:, :-side] + black[:-side, :-side] == side * side
    ys, xs = np.nonzero(whole)
    if not len(xs):
        return None
    return x + int(np.median(xs)) + side // 2, y + int(np.median(ys)) + side // 2


def journey():
    from PIL import Image
    import numpy as np
    with Session(accessibility=True) as s:
        path = os.path.join(s.work, "table.png")
        Image.new("RGB", (160, 120), (40, 160, 90)).save(path)
        s.launch(path)
        win = s.wait_window(r"table\.png")
        s.menu(win, "Image", "Colour Depth", "8-Bit Grey")
        wait_until(lambda: "*" in s.title(win), 60, "the edited mark after the depth change")
        s.menu(win, "Window", "Toolbox")
        toolbox = s.wait_window("^Toolbox$")

        # The foreground swatch: the switcher's black square.
        switcher = s.wait_control("^Toolbox$", name="^Colors$")
        s.click(*wait_until(lambda: foreground_swatch(s, switcher), 30, "the foreground swatch"))
        table = s.wait_window("^Color Table$")
        assert not s.windows("^Colors$"), "the colour panel opened for an indexed picture"
        cell = wait_until(lambda: grey_cell(s, table), 30, "grey %d in the colour table" % GREY)
        s.click(*cell)
        s.wait_no_window("^Color Table$")

        # The fill tool fills the one-coloured picture with the chosen grey.
        s.key(win, "z")
        vx, vy, vw, vh = extents(s.wait_control(win, name="Picture", role="filler"))
        s.click(vx + vw // 2, vy + vh // 2, keys_follow=True)
        saved = save_as(s, win, "filled.png", leave=(toolbox,))
        with Image.open(saved) as out:
            a = np.asarray(out.convert("RGB")).astype(int)
        assert (a == GREY).all(), "the picture is not filled with grey %d: %s" % (GREY, np.unique(a.reshape(-1, 3), axis=0)[:4])


if __name__ == "__main__":
    main(journey)
