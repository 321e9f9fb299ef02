"""The text palette's draw method and shadow on a typed text: with the text tool, the Text
palette is set to 200 pt and to Stroke with a stroke width of 5 by clicks and typing;
"II" typed on the picture, ended with Escape, is flattened (View > Texts > Flatten Text)
and saved. Pillow finds the stems drawn as outlines only: across the middle of each
stem two bands of ink with the ground, untouched, between them. Undone and selected, the
text is set back to Fill with the Shadow switch on, its offset typed as 20, -20 and red
typed into the colour panel of its colour well: saved again, the pixels right of each
stem and 20 rows lower are the shadow's colour (red at the standard shadow's third over
the ground), and none lie left of the stems."""

import os

from journey import Session, extents, is_enabled, is_showing, main, save_as, text, toolbox_button, type_into, wait_steady, wait_until

GROUND = (200, 220, 240)
# The standard shadow's alpha of 1/3 (85 of 255) in red, over the ground.
SHADOW = (round(255 * 85 / 255 + GROUND[0] * 170 / 255), round(GROUND[1] * 170 / 255), round(GROUND[2] * 170 / 255))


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


def pixels(path):
    from PIL import Image
    import numpy as np
    return np.asarray(Image.open(path).convert("RGB")).astype(int)


def dark_runs(row):
    """The [start, end) runs of a row's pixels far darker than the ground."""
    import numpy as np
    dark = (np.array(GROUND) - row).sum(-1) > 400  # the glyphs' black, not the shadow
    runs, start = [], None
    for x, d in enumerate(dark):
        if d and start is None:
            start = x
        elif not d and start is not None:
            runs.append((start, x))
            start = None
    if start is not None:
        runs.append((start, len(dark)))
    return runs


def journey():
    from PIL import Image
    import numpy as np
    width, height = 700, 400
    with Session(accessibility=True) as s:
        path = os.path.join(s.work, "stems.png")
        Image.new("RGB", (width, height), GROUND).save(path)
        s.launch(path)
        win = s.wait_window(r"stems\.png")
        box = wait_steady(lambda: picture_box(s, win), 60, "the picture on the screen")
        assert box[2] - box[0] >= width - 2, "the picture is not shown at 100 %%: %s" % (box,)

        s.menu(win, "Window", "Toolbox")
        toolbox = s.wait_window("^Toolbox$")
        # The text tool: the button in row 6 of the left column.
        s.click(*toolbox_button(s, toolbox, 6 * 2))
        palette = s.wait_window("^Text$")
        keep = (toolbox, palette)

        def size_box():
            # The size box is named by the size it shows.
            return next((c for c in s.controls("^Text$", role="combo box")
                         if (c.get_name() or "").endswith(" pt") and is_showing(c)), None)

        type_into(s, palette, wait_until(size_box, 30, "the size box"), "200")
        wait_until(lambda: (size_box() is not None and size_box().get_name() == "200 pt"), 30, "the size 200 pt")

        methods = ["Fill", "Stroke", "Fill and Stroke"]

        def draw_method_box():
            # The pop-up is named by the method it shows.
            return s.wait_control("^Text$", name="|".join(methods), role="combo box")

        def choose_draw_method(name):
            # The pop-up opened by a click, the method chosen with the arrow keys in its
            # list (no click on an item that may still be moving into place).
            for _ in range(3):
                shown = draw_method_box().get_name()
                if shown == name:
                    return
                s.press(draw_method_box())
                wait_until(lambda: any(is_showing(c) and extents(c)[2] > 0 for c in s.controls(None, name=name)
                                       if c.get_role_name() != "combo box"), 30, "the %s item" % name)
                steps = methods.index(name) - methods.index(shown)
                s.run(["xdotool", "key", "--clearmodifiers"] + ["Down" if steps > 0 else "Up"] * abs(steps) + ["Return"])
                try:
                    wait_until(lambda: draw_method_box().get_name() == name, 10, "the draw method %s" % name)
                    return
                except TimeoutError:
                    continue
            raise AssertionError("the draw method pop-up does not show %s" % name)

        def field(name):
            return s.wait_control("^Text$", name=name, role="spin button")

        def set_field(name, value, shown):
            wait_until(lambda: is_enabled(field(name)), 30, "%s enabled" % name)
            if value.startswith("-"):
                # xdotool would take "-20" for an option: the minus key, then the digits.
                x, y, w, h = extents(field(name))
                s.activate(palette)
                s.click(x + w // 2, y + h // 2, keys_follow=True)
                s.key(palette, "ctrl+a", "minus")
                s.type(palette, value[1:])
                s.key(palette, "Tab")
            else:
                type_into(s, palette, field(name), value)
            wait_until(lambda: text(field(name)) == shown, 30, "%s showing %s (%r)" % (name, shown, text(field(name))))

        # Stroke gives a width of 3; the width typed makes it 5.
        choose_draw_method("Stroke")
        wait_until(lambda: text(field("Stroke Width")) == "3.0", 30, "the stroke width 3")
        set_field("Stroke Width", "5", "5.0")

        wx, wy, _, _ = s.geometry(win)
        at = (wx + box[0] + 60, wy + box[1] + 190)
        s.click(*at, keys_follow=True)
        s.type(win, "II")
        s.key(win, "Escape")
        wait_until(lambda: "*" in s.title(win), 60, "the edited mark after the text")

        def flatten_and_save(name):
            # The window takes each command after the clicks before it (events come in order).
            s.menu(win, "View", "Texts", "Flatten Text")
            return save_as(s, win, name, leave=keep)

        outlined = pixels(flatten_and_save("outline.png"))
        ink = (abs(outlined - np.array(GROUND)).sum(-1) > 30)
        ys, xs = np.nonzero(ink)
        assert len(xs), "the saved picture shows no text"
        middle = (ys.min() + ys.max()) // 2
        runs = dark_runs(outlined[middle])
        # Each stem: its left and right edges as two bands, the ground between them.
        assert len(runs) == 4, "not two outlined stems across the middle row: %s" % (runs,)
        stems = [(runs[0], runs[1]), (runs[2], runs[3])]
        for (a0, a1), (b0, b1) in stems:
            inside = outlined[middle, a1:b0]
            assert b0 - a1 >= 4, "the stem has no room inside its outline: %s %s" % ((a0, a1), (b0, b1))
            assert (abs(inside - np.array(GROUND)).sum(-1) <= 3)[1:-1].all(), \
                "ink inside the stem's outline: %s" % inside.tolist()
            assert 4 <= a1 - a0 <= 20 and 4 <= b1 - b0 <= 20, "the outline's bands are not a 10-pixel pen: %s" % (runs,)
        # Down the middle of the first stem: ink at its top and at its foot (the outline
        # across the ends), the ground all the way between.
        column = (stems[0][0][1] + stems[0][1][0]) // 2
        rows = np.nonzero(ink[:, column])[0]
        gaps = np.nonzero(np.diff(rows) > 1)[0]
        assert len(gaps) == 1, "the middle of the stem is not two end bands: rows %s" % rows.tolist()
        top, foot = rows[:gaps[0] + 1], rows[gaps[0] + 1:]
        assert len(top) <= 20 and len(foot) <= 20 and foot[0] - top[-1] > 100, \
            "the middle of the stem is inked: rows %s" % rows.tolist()

        # Back to the text, filled, with a shadow 20 right and 20 down.
        s.key(win, "ctrl+z")  # the text comes back from the pixels
        s.click(at[0], at[1])
        choose_draw_method("Fill")
        wait_until(lambda: not is_enabled(field("Stroke Width")), 30, "the stroke width disabled by Fill")
        s.press(s.wait_control("^Text$", name="Shadow", role="check box"))
        set_field("Shadow X", "20", "20.00")
        set_field("Shadow Y", "-20", "-20.00")
        # The shadow's colour well: red typed into the colour panel, its alpha kept.
        s.press(s.wait_control("^Text$", name="Shadow Color", role="push button"))
        panel = s.wait_window("^Shadow Color$")
        html = s.wait_control("^Shadow Color$", name="HTML:", role="text")
        type_into(s, panel, html, "#ff0000")
        s.press(s.wait_control("^Shadow Color$", name="OK", role="push button"))
        s.wait_no_window("^Shadow Color$")
        shadowed = pixels(flatten_and_save("shadow.png"))
        filled = dark_runs(shadowed[middle])
        assert len(filled) == 2, "not two filled stems across the middle row: %s" % (filled,)
        for x0, x1 in filled:
            assert x1 - x0 > 12, "a filled stem is too thin: %s" % (filled,)
            # Right of the stem, 20 rows lower: under the shadow (the stem moved by the
            # offset), beside the stem itself.
            for x in range(max(x1, x0 + 20) + 2, x1 + 18):
                got = shadowed[middle + 20, x]
                assert (abs(got - np.array(SHADOW)) <= 8).all(), \
                    "not the shadow's colour at (%d, %d): %s, wanted %s" % (x, middle + 20, got.tolist(), SHADOW)
            # Left of the stem nothing: the shadow falls to the right only.
            assert (abs(shadowed[middle + 20, x0 - 3] - np.array(GROUND)) <= 3).all(), \
                "shadow on the left of a stem at %d" % (x0 - 3)


if __name__ == "__main__":
    main(journey)
