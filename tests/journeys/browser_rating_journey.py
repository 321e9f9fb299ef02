"""Rating and labelling in the browser, as a Linux user finds the files afterwards: the
digit keys give the selected photo a rating (3) and a label (6, red); ExifTool reads both
from the photo's XMP, its modification date is the one it had ("browser keep filedate
after metadata change" is 1 from the start), and no "._" companion lies beside it."""

import os
import subprocess

from PIL import Image

from journey import Session, full_size, main, require_tools, wait_until


def exiftool(*args):
    return subprocess.run(["exiftool", "-s3", *args], capture_output=True, text=True, check=True).stdout.strip()


def yellow_box(path, window_box):
    """The centre of the leftmost picture's yellow mark on the screen, or None (a mark is
    a patch of at least 50 sampled pixels)."""
    x0, y0, w, h = window_box
    view = Image.open(path).convert("RGB").crop((x0, y0, x0 + w, y0 + h))
    px = view.load()
    step = 2
    found = [(x, y) for y in range(0, view.size[1], step) for x in range(0, view.size[0], step)
             if px[x, y][0] > 200 and px[x, y][1] > 200 and px[x, y][2] < 80]
    if len(found) < 50:
        return None
    left = min(x for x, _ in found)
    patch = [(x, y) for x, y in found if x < left + 80]
    xs, ys = [x for x, _ in patch], [y for _, y in patch]
    return x0 + (min(xs) + max(xs)) // 2, y0 + (min(ys) + max(ys)) // 2


def journey():
    require_tools("exiftool")
    count = 8 if full_size() else 3
    with Session() as s:
        folder = os.path.join(s.work, "rated")
        os.makedirs(folder)
        names = []
        for i in range(count):
            picture = Image.new("RGB", (400, 300), (40, 90 + i * 10, 160))
            picture.paste((250, 250, 0), (0, 0, 60, 45))  # a marked corner
            name = os.path.join(folder, "A%02d.jpg" % i)
            picture.save(name, quality=90)
            os.utime(name, (1433160000, 1433160000))  # 2015-06-01
            names.append(name)
        first = names[0]
        before = os.stat(first).st_mtime

        app = s.launch("-browser", folder)
        browser = s.wait_window("^rated$")
        shots = os.path.join(s.dir, "shots")
        os.makedirs(shots)
        box = s.geometry(browser)
        mark = wait_until(lambda: yellow_box(s.screenshot(os.path.join(shots, "screen.png")), box), 30,
                          "the first thumbnail")
        # The first cell (A00.jpg) is selected by a click on its picture.
        s.click(mark[0], mark[1], keys_follow=True)
        s.key(browser, "3")
        wait_until(lambda: exiftool("-XMP:Rating", first) == "3", 20, "the rating in the XMP")
        s.key(browser, "6")
        wait_until(lambda: exiftool("-XMP:Label", first) == "Red", 20, "the label in the XMP")
        assert exiftool("-XMP:Rating", first) == "3"
        assert os.stat(first).st_mtime == before, "the rating and label moved the file's date"
        litter = [n for n in os.listdir(folder) if n.startswith("._")]
        assert not litter, litter
        # The other photos are untouched.
        for other in names[1:]:
            assert exiftool("-XMP:Rating", other) == "", other

        s.key(browser, "ctrl+q")
        assert s.wait_exit(app, 60) == 0


if __name__ == "__main__":
    main(journey)
