"""The text palette restyles a typed text: the text tool picked in the toolbox brings the
Text palette; "Hi" typed on the picture and ended with Escape is flattened (View > Texts
> Flatten Text) and saved. Undone, selected by a click and made bold and 48 pt from the
palette (its Bold box and its size menu), flattened and saved again: the two pictures
(Pillow) differ where the text is and nowhere else, the second one's text the larger and
bolder. Undo takes back the flattening, the size and the bold: flattened once more, the
picture is the first one. The red-eye tool shows the Red Eye palette instead, and a
double click on the slice tool the Slices palette."""

import os

from journey import Session, extents, is_checked, is_showing, main, save_as, toolbox_button, wait_steady, wait_until

GROUND = (200, 220, 240)


def picture_box(s, win):
    """The bounding box (x0, y0, x1, y1) of the picture's colour in a screenshot of the
    window, or None while it does not show."""
    from PIL import Image
    import numpy as np
    shot = s.screenshot(os.path.join(s.dir, "window.png"), win)
    a = np.asarray(Image.open(shot).convert("RGB")).astype(int)
    ys, xs = np.nonzero(abs(a - np.array(GROUND)).sum(-1) <= 6)
    if len(xs) < 100:
        return None
    return xs.min(), ys.min(), xs.max() + 1, ys.max() + 1


def ink(path):
    """The pixels of the saved picture that are not the ground: a boolean array."""
    from PIL import Image
    import numpy as np
    a = np.asarray(Image.open(path).convert("RGB")).astype(int)
    return abs(a - np.array(GROUND)).sum(-1) > 30


def box_of(mask):
    import numpy as np
    ys, xs = np.nonzero(mask)
    return (xs.min(), ys.min(), xs.max() + 1, ys.max() + 1) if len(xs) else None


def journey():
    from PIL import Image
    import numpy as np
    width, height = 320, 160
    with Session(accessibility=True) as s:
        path = os.path.join(s.work, "words.png")
        Image.new("RGB", (width, height), GROUND).save(path)
        s.launch(path)
        win = s.wait_window(r"words\.png")
        box = wait_steady(lambda: picture_box(s, win), 60, "the picture on the screen")
        assert box[2] - box[0] >= width - 2, "the picture is not shown at 100 %%: %s" % (box,)

        s.menu(win, "Window", "Toolbox")
        toolbox = s.wait_window("^Toolbox$")
        # The text tool: the button in row 6 of the left column.
        s.click(*toolbox_button(s, toolbox, 6 * 2))
        palette = s.wait_window("^Text$")

        wx, wy, _, _ = s.geometry(win)
        at = (wx + box[0] + 30, wy + box[1] + 60)
        s.click(*at, keys_follow=True)
        s.type(win, "Hi")
        s.key(win, "Escape")
        wait_until(lambda: "*" in s.title(win), 60, "the edited mark after the text")
        keep = (toolbox, palette)

        def flatten_and_save(name):
            # The window takes each command after the clicks before it (events come in order).
            s.menu(win, "View", "Texts", "Flatten Text")
            return save_as(s, win, name, leave=keep)

        def select_text():
            # A click on the text selects it (its start is where the typing began).
            s.click(at[0] + 3, at[1])

        plain = flatten_and_save("plain.png")
        s.key(win, "ctrl+z")  # the text comes back from the pixels
        select_text()

        # Bold, then 48 pt from the size menu's arrow, as the user clicks them.
        bold = s.wait_control("^Text$", name="Bold", role="check box")
        s.press(bold)
        wait_until(lambda: is_checked(s.control("^Text$", name="Bold", role="check box")), 30, "Bold checked")
        # The size box is named by the size it shows.
        size = wait_until(lambda: next((c for c in s.controls("^Text$", role="combo box")
                                        if (c.get_name() or "").endswith(" pt") and is_showing(c)), None),
                          30, "the size box")
        x, y, w, h = extents(size)
        s.click(x + w - 8, y + h // 2)
        item = wait_until(lambda: next((c for c in s.controls(None, name="48 pt")
                                        if c.get_role_name() != "combo box" and is_showing(c)
                                        and extents(c)[2] > 0), None), 30, "the 48 pt item")
        s.press(item)
        styled = flatten_and_save("styled.png")

        # Undo takes back the flattening, the size and the bold: the text flattened and
        # saved again is the first one, pixel for pixel.
        for _ in range(3):
            s.key(win, "ctrl+z")
        select_text()
        undone = flatten_and_save("undone.png")
        first = np.asarray(Image.open(plain).convert("RGB")).astype(int)
        again = np.asarray(Image.open(undone).convert("RGB")).astype(int)
        assert (abs(first - again).sum(-1) > 0).sum() == 0, \
            "Undo did not bring the first style back: %d pixels differ" % (abs(first - again).sum(-1) > 0).sum()

        a, b = ink(plain), ink(styled)
        small, big = box_of(a), box_of(b)
        assert small is not None and big is not None, "a saved picture shows no text: %s %s" % (small, big)
        assert (big[3] - big[1]) > 2 * (small[3] - small[1]), "the text is not drawn larger: %s, first %s" % (big, small)
        # Bold: more ink for each pixel of height.
        assert b.sum() / (big[3] - big[1]) ** 2 > a.sum() / (small[3] - small[1]) ** 2, "the text is not bolder"
        before = np.asarray(Image.open(plain).convert("RGB")).astype(int)
        after = np.asarray(Image.open(styled).convert("RGB")).astype(int)
        differs = abs(before - after).sum(-1) > 0
        assert differs[a].mean() > 0.3, "the text's own pixels hardly changed"
        # Nothing changed away from the two texts (a margin of 2 pixels for their edges).
        region = np.zeros_like(differs)
        for bx in (small, big):
            region[max(0, bx[1] - 2):bx[3] + 2, max(0, bx[0] - 2):bx[2] + 2] = True
        assert not differs[~region].any(), "pixels away from the text changed: %d" % differs[~region].sum()
        assert (after[~region] == np.array(GROUND)).all(), "the ground changed away from the text"

        # The red-eye tool (row 9, left column) brings its palette and takes the text
        # palette away; a double click on the slice tool (row 8, right) shows the slices.
        s.click(*toolbox_button(s, toolbox, 9 * 2))
        s.wait_window("^Red Eye$")
        s.wait_no_window("^Text$")
        slices = toolbox_button(s, toolbox, 8 * 2 + 1)
        s.run(["xdotool", "mousemove", "--sync", str(slices[0]), str(slices[1]),
               "click", "--repeat", "2", "--delay", "80", "1"])
        s.wait_window("^Slices$")
        s.wait_no_window("^Red Eye$")


if __name__ == "__main__":
    main(journey)
