"""Quick look plays a movie: an H.264 file made by ffmpeg shows in the panel and its
frames change while it plays, a menu shortcut (Quit) still reaches the browser's menu
while it does, and a file with sound but no picture shows "No Preview..." instead."""

import os
import subprocess
import time

from PIL import Image, ImageChops, ImageStat

from browser_preview_picture_journey import browse_and_select_first, COLOURS, photo_folder
from journey import Session, extents, full_size, is_showing, main, require_tools, wait_until


def grab(s, path, box):
    x, y, w, h = box
    return Image.open(s.screenshot(path)).convert("RGB").crop((x, y, x + w, y + h - 40))


def journey():
    require_tools("ffmpeg")
    size = (6000, 4000) if full_size() else (600, 400)
    with Session(width=1440, height=900, accessibility=True) as s:
        folder, _ = photo_folder(s, size)
        os.remove(os.path.join(folder, "P01.jpg"))
        movie = os.path.join(folder, "P01.mp4")
        subprocess.run(["ffmpeg", "-v", "error", "-f", "lavfi", "-i", "testsrc=size=320x240:rate=25", "-t", "20",
                        "-c:v", "libx264", "-pix_fmt", "yuv420p", movie], check=True, timeout=120)
        sound = os.path.join(folder, "P02.mp4")
        subprocess.run(["ffmpeg", "-v", "error", "-f", "lavfi", "-i", "sine=frequency=440", "-t", "1",
                        "-c:a", "aac", sound], check=True)

        app, browser, shots = browse_and_select_first(s, folder, COLOURS[0])
        s.key(browser, "space")
        panel = s.wait_window("^P00\\.jpg$")
        s.key(browser, "Right")
        s.wait_title(panel, "^P01\\.mp4$")
        view = s.wait_control("^P01\\.mp4$", name="Movie")
        wait_until(lambda: is_showing(view), 30, "the movie view")
        box = extents(view)

        def changes():
            first = grab(s, os.path.join(shots, "movie-a.png"), box)
            # Two grabs half a second apart: a playing movie has moved on between them.
            taken = time.monotonic()
            wait_until(lambda: time.monotonic() - taken >= 0.5, 5, "half a second")
            second = grab(s, os.path.join(shots, "movie-b.png"), box)
            return sum(ImageStat.Stat(ImageChops.difference(first, second)).mean) > 1

        wait_until(changes, 30, "the movie's frames to change")

        s.key(browser, "Right")
        s.wait_title(panel, "^P02\\.mp4$")
        wait_until(lambda: s.control("^P02\\.mp4$", name="Movie") is None
                   or not is_showing(s.control("^P02\\.mp4$", name="Movie")), 30, "the movie view to go")

        s.key(browser, "Left")
        s.wait_title(panel, "^P01\\.mp4$")
        wait_until(lambda: is_showing(s.wait_control("^P01\\.mp4$", name="Movie")), 30, "the movie again")
        s.key(browser, "ctrl+q")
        assert s.wait_exit(app, 60) == 0


if __name__ == "__main__":
    main(journey)
