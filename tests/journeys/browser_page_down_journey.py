"""Each Page Down step in the browser's icon view draws its whole screen quickly: a folder
of camera JPEGs (hundreds of 4,000 x 3,000 files at full size) is opened at zoom 2
(256-pixel thumbnails) with `ordalith -browser FOLDER`, the first screen is awaited, and
then Page Down is pressed a few times. After each press the screen is grabbed again and
again (Pillow's X grab) until it settles; the step's time runs from the key to the end of
the first grab that already shows the settled screen, every thumbnail of it drawn. The
median step is within 100 ms in the optimised build (a median, so that a machine busy
with other work does not decide it, and as many times longer as the machine's load is
over its cores); the sanitizer build pages through a small folder and
checks no times."""

import os
import subprocess
import time

from PIL import Image, ImageGrab

from journey import TIME_FACTOR, Session, full_size, main, overload, wait_until
import photos

ZOOM_2 = "<plist><real>2</real></plist>"
STEPS = 9
SETTLED_AFTER = 1.0  # seconds without a change
STEP_LIMIT = 30.0  # the longest a step may take to settle at all
MEDIAN_AT_MOST = 0.100


def grab(s, box):
    return ImageGrab.grab(bbox=box, xdisplay=s.display)


def step(s, box, expected):
    """Presses Page Down; answers (seconds to the settled screen, thumbnails on it)."""
    grabs = []
    pressed = time.monotonic()
    subprocess.run(["xdotool", "key", "Next"], env=s.env(), check=True)
    last_change = pressed
    previous = None
    while True:
        started = time.monotonic()
        picture = grab(s, box)
        ended = time.monotonic()
        data = picture.tobytes()
        if data != previous:
            last_change = ended
            grabs.append((ended, data, picture))
            previous = data
        if ended - last_change >= SETTLED_AFTER * TIME_FACTOR:
            break
        assert ended - pressed < STEP_LIMIT * TIME_FACTOR, "the screen did not settle after Page Down"
    settled_at, _, settled = grabs[-1]
    shown = len(photos.picture_boxes(settled))
    # Rows cut by the window's edge count when enough of them shows: a screen holds a row
    # more or less than the first one did, never much fewer.
    assert shown >= 0.7 * expected, "the settled screen shows %d thumbnails, the first %d" % (shown, expected)
    return settled_at - pressed, shown


def journey():
    count, side = (600, (4000, 3000)) if full_size() else (150, (1200, 900))
    with Session() as s:
        folder = os.path.join(s.home, "Camera")
        started = time.monotonic()
        photos.camera_folder(folder, count, side)
        print("fixtures: %d files in %.1f s" % (count, time.monotonic() - started))
        p = s.launch("-browser", folder, "-ODBrowserZoom", ZOOM_2)
        window = s.wait_window("^Camera$")
        shot = os.path.join(s.dir, "first.png")
        first = wait_until(lambda: photos.screen_drawn(s, window, shot), 120, "the first screen")
        # A click on the first thumbnail gives the grid the keyboard.
        x, y, w, h = s.geometry(window)
        left, top, right, bottom = photos.picture_boxes(Image.open(shot))[0]
        s.click(x + (left + right) // 2, y + (top + bottom) // 2)
        # The pointer rests below the folder tree, where no tooltip comes up to change the
        # screen while a step settles.
        s.run(["xdotool", "mousemove", "--sync", str(x + 40), str(y + h - 30)])
        # Only the icon view is watched: the selected photo's preview in the side pane is
        # no thumbnail of the grid, and its loading is not the step's drawing.
        grid_right = max(right for _, _, right, _ in photos.picture_boxes(Image.open(shot))) + 24
        box = (x, y, x + min(w, grid_right), y + h)
        wait_until(lambda: len(photos.picture_boxes(grab(s, box))) == first, 30, "the first screen after the click")
        print("a screen holds %d thumbnails" % first)
        steps = []
        busy = overload()
        for n in range(STEPS):
            # The folder's last screen may hold fewer thumbnails; these steps stay before it.
            seconds, shown = step(s, box, first)
            steps.append(seconds)
            print("  Page Down %d: drawn in %.0f ms" % (n + 1, seconds * 1000), flush=True)
        busy = max(busy, overload())
        photos.quit_program(s, window, p)
        median = sorted(steps)[len(steps) // 2]
        print("median step %.0f ms, slowest %.0f ms, machine %.1f times over its cores" %
              (median * 1000, max(steps) * 1000, busy))
        if full_size():
            assert median <= MEDIAN_AT_MOST * busy, "a Page Down step's screen took %.0f ms at the median" % (
                median * 1000)


if __name__ == "__main__":
    main(journey)
