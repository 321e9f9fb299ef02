"""A movie opened with File > Open plays in its own window: ffmpeg's test pattern, whose
frames change while it plays (two grabs of the window a second apart differ), and Copy
puts the current frame on the clipboard as a TIFF that Pillow reads at the movie's size
(xclip reads the clipboard). A click pauses it: the picture then stays as it is."""

import io
import os
import subprocess
import time

from PIL import Image, ImageChops, ImageStat

from journey import Session, extents, fill_folder_panel, main, require_tools, wait_until

SIZE = (320, 240)


def journey():
    require_tools("ffmpeg", "xclip", "xwininfo")
    with Session(width=1280, height=800, accessibility=True) as s:
        movie = os.path.join(s.work, "clip.mov")
        subprocess.run(["ffmpeg", "-nostdin", "-v", "error", "-f", "lavfi", "-i",
                        "testsrc=size=%dx%d:rate=25" % SIZE, "-t", "30", "-c:v", "mjpeg", movie], check=True, timeout=120)
        s.launch()
        menu_window = s.wait_window("^Ordalith$")
        s.activate(menu_window)
        s.menu(menu_window, "File", "Open\u2026")
        panel = s.wait_window("^Open$")
        fill_folder_panel(s, panel, "^Open$", movie)

        window = s.wait_window("^clip\\.mov$")
        view = s.wait_control("^clip\\.mov$", name="Movie")
        box = s.geometry(window)

        def grab(name):
            # The picture area only: the menu bar and the controller bar keep still.
            x, y, w, h = box
            shot = Image.open(s.screenshot(os.path.join(s.dir, name))).convert("RGB")
            return shot.crop((x + 10, y + 40, x + w - 10, y + h - 50))

        def changed_pixels(a, b):
            # Pixels that differ clearly in some channel (the pattern's counter and its
            # turning wedge move every second).
            grey = ImageChops.difference(a, b).convert("L").point(lambda v: 255 if v > 40 else 0)
            return ImageStat.Stat(grey).sum[0] / 255

        def moved(a, b):
            return changed_pixels(a, b) > 50

        def plays():
            first = grab("movie-a.png")
            taken = time.monotonic()
            wait_until(lambda: time.monotonic() - taken >= 1.0, 5, "a second")
            return moved(first, grab("movie-b.png"))

        wait_until(plays, 60, "the movie's frames to change while it plays", interval=0.2)

        s.key(window, "ctrl+c")

        def clipboard_frame():
            out = subprocess.run(["xclip", "-selection", "clipboard", "-t", "image/tiff", "-o"], env=s.env(),
                                 capture_output=True, timeout=30, check=False)
            if out.returncode != 0 or not out.stdout:
                return None
            return Image.open(io.BytesIO(out.stdout))

        frame = wait_until(clipboard_frame, 30, "a TIFF on the clipboard")
        assert frame.format == "TIFF", frame.format
        assert frame.size == SIZE, frame.size
        frame.load()

        # A single click on the picture pauses it after the double-click delay.
        x, y, w, h = extents(view)
        s.click(x + w // 2, y + h // 3)

        # The bar's button says what a press of it would do: Play once the movie is paused.
        s.wait_control("^clip\\.mov$", name="Play", role="push button", timeout=10)
        first = grab("paused-a.png")
        taken = time.monotonic()
        wait_until(lambda: time.monotonic() - taken >= 1.0, 5, "a second")
        assert ImageChops.difference(first, grab("paused-b.png")).getbbox() is None, "the paused movie moved on"
        s.key(window, "ctrl+q")


if __name__ == "__main__":
    main(journey)
