"""View > Filter by Rating in the browser: of three photos, the one ExifTool rated 3 is red
and the two unrated ones are blue. "★★★ or better" leaves only the red thumbnail on the
screen; "All ratings" brings the blue ones back."""

import os
import subprocess

from PIL import Image

from journey import Session, main, require_tools, wait_until

RED, BLUE = (220, 30, 30), (30, 60, 220)


def count(path, box, colour):
    """How many sampled pixels of the window's inside are near the colour."""
    x0, y0, w, h = box
    view = Image.open(path).convert("RGB").crop((x0, y0, x0 + w, y0 + h))
    px = view.load()
    return sum(1 for y in range(0, view.size[1], 3) for x in range(0, view.size[0], 3)
               if all(abs(px[x, y][i] - colour[i]) < 40 for i in range(3)))


def journey():
    require_tools("exiftool")
    with Session(accessibility=True) as s:
        folder = os.path.join(s.work, "rated")
        os.makedirs(folder)
        for name, colour in (("A.jpg", BLUE), ("B.jpg", RED), ("C.jpg", BLUE)):
            Image.new("RGB", (400, 300), colour).save(os.path.join(folder, name), quality=95)
        subprocess.run(["exiftool", "-q", "-overwrite_original", "-XMP:Rating=3", os.path.join(folder, "B.jpg")],
                       check=True)

        s.launch("-browser", folder)
        browser = s.wait_window("^rated$")
        box = s.geometry(browser)
        shot = os.path.join(s.dir, "screen.png")

        def shows(red, blue):
            s.screenshot(shot)
            return (count(shot, box, RED) > 100) == red and (count(shot, box, BLUE) > 100) == blue

        wait_until(lambda: shows(True, True), 60, "the three thumbnails")
        s.menu(browser, "View", "Filter by Rating", "\u2605\u2605\u2605 or better")
        wait_until(lambda: shows(True, False), 30, "only the rated photo")
        s.menu(browser, "View", "Filter by Rating", "All ratings")
        wait_until(lambda: shows(True, True), 30, "every photo again")


if __name__ == "__main__":
    main(journey)
