"""View > Virtual Lines Options… edits the list of guide lines: two lines added (a
horizontal one at row 50 from the top, a vertical one at column 120), OK; View > Enable
Virtual Lines then draws them over the picture in their blue at those places (a screen
grab read by Pillow), and the stored list is what a new dialog shows."""

import os

from journey import Session, main, type_into, wait_until

GREY = (250, 250, 250)


def journey():
    from PIL import Image
    width, height = 400, 300
    with Session(accessibility=True) as s:
        path = os.path.join(s.work, "lines.png")
        Image.new("RGB", (width, height), GREY).save(path)
        s.launch(path)
        win = s.wait_window(r"lines\.png")
        s.menu(win, "View", "Actual Size")

        s.menu(win, "View", "Virtual Lines Options\u2026")
        dialog = s.wait_window("^Virtual Lines$")
        add = s.wait_control("^Virtual Lines$", name="Add", role="push button")
        s.press(add)
        s.press(add)
        # The second line, selected as it was added: vertical at 120.
        # The kind menu shows the selected line's kind.
        s.press(s.wait_control("^Virtual Lines$", name="Horizontal", role="combo box"))
        s.press(wait_until(lambda: next((c for c in s.controls(None, name="Vertical")
                                         if c.get_role_name() not in ("combo box", "table cell")), None),
                           20, "the menu's Vertical item"))
        s.wait_control("^Virtual Lines$", name="Vertical", role="combo box")
        position = s.wait_control("^Virtual Lines$", name="Position", role="spin button")
        type_into(s, dialog, position, "120")
        cells = lambda: sorted(c.get_name() for c in s.controls("^Virtual Lines$", role="table cell"))
        wait_until(lambda: cells() == sorted(["Horizontal", "50", "Vertical", "120"]), 20,
                   "the table to list the two lines (it shows %s)" % cells())
        s.press(s.wait_control("^Virtual Lines$", name="OK", role="push button"))
        s.wait_no_window("^Virtual Lines$")

        def grab():
            return Image.open(s.screenshot(os.path.join(s.work, "grab.png"), win)).convert("RGB")

        def longest(values):
            best, start = (0, 0), None
            for i, v in enumerate(values + [False]):
                if v and start is None:
                    start = i
                elif not v and start is not None:
                    best = max(best, (i - start, start))
                    start = None
            return best

        def picture_box():
            # The picture's grey across the window's middle, then down its middle.
            im = grab()
            px = im.load()
            w, h = im.size
            run_x = longest([px[x, h // 2] == GREY for x in range(w)])
            run_y = longest([px[run_x[1] + run_x[0] // 2, y] == GREY for y in range(h)])
            return (run_x[1], run_y[1]) if (run_x[0], run_y[0]) == (width, height) else None
        left, top = wait_until(picture_box, 30, "the picture at actual size without lines")

        s.menu(win, "View", "Enable Virtual Lines")

        seen = {}

        def drawn():
            px = grab().load()
            seen.update(left=left, top=top, at_row=px[left + 10, top + 50], at_column=px[left + 120, top + 10])
            blue = lambda p: p[2] > 180 and p[0] < 60 and p[1] < 60
            # The picture's edge pixels may be shaded, so each line may lie one pixel off
            # the box found; nothing blue lies a few pixels beside it.
            rows = [y for y in range(top + 47, top + 54) if all(blue(px[left + x, y]) for x in range(2, width - 2))]
            columns = [x for x in range(left + 117, left + 124)
                       if all(blue(px[x, top + y]) for y in range(2, height - 2))]
            seen.update(rows=rows, columns=columns)
            row = len(rows) == 1 and abs(rows[0] - (top + 50)) <= 1
            column = len(columns) == 1 and abs(columns[0] - (left + 120)) <= 1
            others = any(blue(px[left + 60, top + y]) for y in (40, 60, 100)) or \
                any(blue(px[x, top + 200]) for x in (left + 100, left + 140, left + 300))
            return row and column and not others
        try:
            wait_until(drawn, 30, "the blue lines at row 50 and column 120")
        except TimeoutError as e:
            raise AssertionError("%s: %s" % (e, seen)) from e

        # The stored list comes back in a new dialog.
        s.menu(win, "View", "Virtual Lines Options\u2026")
        s.wait_window("^Virtual Lines$")
        wait_until(lambda: cells() == sorted(["Horizontal", "50", "Vertical", "120"]), 20,
                   "the stored lines in a new dialog (it shows %s)" % cells())
        s.press(s.wait_control("^Virtual Lines$", name="Cancel", role="push button"))
        s.wait_no_window("^Virtual Lines$")


if __name__ == "__main__":
    main(journey)
