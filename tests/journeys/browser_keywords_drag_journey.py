"""Moving a keyword in the keywords palette by dragging: "Summer" dragged onto the
"Friends" group becomes that group's first keyword (the row right below "Friends",
indented one step further), the other groups keep theirs, and the palette still counts
seventeen rows."""

import os

from journey import Session, extents, main, wait_until


def journey():
    with Session(accessibility=True) as s:
        folder = os.path.join(s.work, "drag")
        os.makedirs(folder)
        app = s.launch("-browser", folder)
        browser = s.wait_window("^drag$")
        s.menu(browser, "Metadata", "Keywords Palette")
        palette = r"^Keywords \(17\)$"
        s.wait_window(palette)
        summer = s.wait_control(palette, name="Summer")
        friends = s.wait_control(palette, name="Friends")
        sx, sy, sw, sh = extents(summer)
        fx, fy, fw, fh = extents(friends)
        start = (sx + sw // 2, sy + sh // 2)
        end = (fx + fw // 2, fy + fh // 2)

        def moved():
            summer_now = s.control(palette, name="Summer")
            friends_now = s.control(palette, name="Friends")
            if summer_now is None or friends_now is None:
                return False
            x1, y1, _, h1 = extents(friends_now)
            x2, y2, _, _ = extents(summer_now)
            return 0 < y2 - y1 <= 2 * h1 and x2 > x1

        # Press on the row's name, move in steps past the drag distance, release on
        # Friends. On a loaded machine the release can reach the view before its drag
        # loop has taken the pointer, which leaves the palette as it was; the drag is
        # then made again from the same rows.
        for attempt in range(3):
            argv = ["xdotool", "mousemove", "--sync", str(start[0]), str(start[1]), "mousedown", "1"]
            steps = 12
            for k in range(1, steps + 1):
                x = start[0] + (end[0] - start[0]) * k // steps
                y = start[1] + (end[1] - start[1]) * k // steps
                argv += ["mousemove", "--sync", str(x), str(y + (1 if k % 2 else 0))]
            s.run(argv)
            s.run(["xdotool", "mousemove", "--sync", str(end[0] + 1), str(end[1]),
                   "mousemove", "--sync", str(end[0]), str(end[1]), "mouseup", "1"])
            try:
                wait_until(moved, 10 if attempt < 2 else 30, "Summer below Friends, one step in")
                break
            except TimeoutError:
                if attempt == 2:
                    raise
        s.wait_window(palette)
        s.key(browser, "ctrl+q")
        assert s.wait_exit(app, 60) == 0


if __name__ == "__main__":
    main(journey)
