"""Window > Arrange > Tile puts the open image windows in a grid over the screen: three
windows make a 2 x 2 grid (row by row from the top left, the last cell empty), and
Vertical Strips then stands them side by side in three columns of the screen's height.
The windows' places are read back with xwininfo."""

import os

from journey import Session, full_size, main, wait_until

WIDTH, HEIGHT = 1920, 1080
# The window manager's frame around a window's inside, and the rounding of the cells.
SLACK = 40


def close_to(actual, expected):
    return all(abs(a - e) <= SLACK for a, e in zip(actual, expected))


def journey():
    from PIL import Image
    with Session(WIDTH, HEIGHT, accessibility=True) as s:
        side = (800, 600) if full_size() else (200, 150)
        names = ["one.png", "two.png", "three.png"]
        for i, name in enumerate(names):
            Image.new("RGB", side, (60 * i, 100, 160)).save(os.path.join(s.work, name))
        s.launch(*[os.path.join(s.work, name) for name in names])
        wins = [s.wait_window(r"^%s" % name.replace(".", r"\.")) for name in names]
        wait_until(lambda: all(s.geometry(w)[2] > 0 for w in wins), 30, "the three windows mapped")

        s.menu(wins[0], "Window", "Arrange", "Tile")
        cells = [(0, 0, 960, 540), (960, 0, 960, 540), (0, 540, 960, 540)]
        wait_until(lambda: all(close_to(s.geometry(w), c) for w, c in zip(wins, cells)), 30,
                   "the windows tiled 2 x 2: %s" % [s.geometry(w) for w in wins])

        s.menu(wins[0], "Window", "Arrange", "Vertical Strips")
        strips = [(0, 0, 640, HEIGHT), (640, 0, 640, HEIGHT), (1280, 0, 640, HEIGHT)]
        wait_until(lambda: all(close_to(s.geometry(w), c) for w, c in zip(wins, strips)), 30,
                   "the windows in three columns: %s" % [s.geometry(w) for w in wins])


if __name__ == "__main__":
    main(journey)
