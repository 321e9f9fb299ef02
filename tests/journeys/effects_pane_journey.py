"""Effects > Image Filters... opens the filter browser in a side pane right of the picture.
A window whose picture, zoomed in, is wider than its view first grows into the room on its right by
the pane's 300 points (read back with xwininfo); the pane slides in to 300 points at the
window's right edge. Its divider never leaves the canvas less than 150 points nor the pane
less than 300, however far it is dragged. Cancel slides the pane out (the canvas takes the
whole width again), and the mode opens next time with the width the user gave the pane."""

import os

from journey import Session, extents, is_showing, main, wait_until

NEAR = 3


def journey():
    from PIL import Image
    with Session(1920, 1080, accessibility=True) as s:
        picture = os.path.join(s.work, "small.png")
        Image.new("RGB", (320, 200), (40, 90, 140)).save(picture)
        s.launch(picture)
        win = s.wait_window(r"^small\.png")
        s.activate(win)
        wait_until(lambda: s.geometry(win)[2] > 0, 30, "the window mapped")
        # Zoomed in, the picture is wider than its view.
        for _ in range(3):
            s.key(win, "ctrl+equal")
        x, y, w, h = s.geometry(win)
        assert x + w + 300 < 1920, "the journey needs room right of the window: %s" % ((x, y, w, h),)

        def pane():
            control = s.control(win, name="^Side Pane$")
            return extents(control) if control is not None else None

        def pane_hidden():
            control = s.control(win, name="^Side Pane$")
            return control is None or not is_showing(control)

        def settled(width):
            """The pane's extents once it has slid in to the width, flush with the window's right edge."""
            def check():
                gx, _, gw, _ = s.geometry(win)
                e = pane()
                if e and abs(e[2] - width) <= NEAR and abs(e[0] + e[2] - (gx + gw)) <= NEAR:
                    return e
                return None
            return wait_until(check, 30, "the pane %d points wide at the window's right edge (pane %s, window %s)"
                              % (width, pane(), s.geometry(win)))

        s.menu(win, "Effects", "Image Filters...")
        wait_until(lambda: s.geometry(win)[2] == w + 300, 30,
                   "the window grown by the pane's width: %s from %d" % (s.geometry(win), w))
        px, py, pw, ph = settled(300)

        def drag_divider(to_x):
            start = pane()[0] - 1
            mid = py + ph // 2
            s.run(["xdotool", "mousemove", "--sync", str(start), str(mid), "mousedown", "1"])
            for step in range(1, 11):
                s.run(["xdotool", "mousemove", "--sync", str(start + (to_x - start) * step // 10), str(mid)])
            s.run(["xdotool", "mouseup", "1"])

        gx, _, gw, _ = s.geometry(win)
        # Far right: the pane keeps 300 points.
        drag_divider(gx + gw - 20)
        wait_until(lambda: abs(pane()[2] - 300) <= NEAR, 10, "the pane kept at 300 points: %s" % (pane(),))
        # Far left: the canvas keeps 150 points, the pane takes the rest.
        drag_divider(gx + 5)
        wait_until(lambda: abs(pane()[0] - (gx + 150)) <= NEAR, 10,
                   "the canvas kept at 150 points: pane %s, window %s" % (pane(), s.geometry(win)))
        widened = pane()[2]
        assert widened > 300 + 50, "the divider drag widened the pane: %s" % (pane(),)

        s.press(s.wait_control(win, name="^Cancel$", role="push button"))
        wait_until(pane_hidden, 30, "the pane slid out and hidden")

        # The width given is the one the pane opens with next.
        s.menu(win, "Effects", "Image Filters...")
        settled(widened)
        s.key(win, "Escape")
        wait_until(pane_hidden, 30, "Escape to close the pane")


if __name__ == "__main__":
    main(journey)
