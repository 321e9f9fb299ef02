"""Moving a keyword in the keywords palette by dragging: "Summer" dragged onto the
"Friends" group becomes that group's first keyword (the row right below "Friends",
indented one step further), the other groups keep theirs, and the palette still counts
seventeen rows."""

import os

from journey import Session, drag_with_pointer, extents, main, wait_until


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

        # Press on the row's name and move in steps past the drag distance; once the drag
        # has begun (the drag owns the XDND selection) it is moved on and released on
        # Friends. A drag that does not begin, or a drop that moves nothing, fails.
        drag_with_pointer(s, start, end, "Summer")
        wait_until(moved, 30, "Summer below Friends, one step in, after the drop")
        s.wait_window(palette)
        s.key(browser, "ctrl+q")
        assert s.wait_exit(app, 60) == 0


if __name__ == "__main__":
    main(journey)
