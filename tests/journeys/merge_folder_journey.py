"""File > Merge Folder > by Mean merges the pictures of a chosen folder sample by sample:
the folder holds four PNGs, an empty file and a text file (both left out). The merged
picture opens in a window of its own; saved as PNG it equals, by Pillow, ImageMagick's
`convert *.png -evaluate-sequence mean` within one level per sample."""

import glob
import os
import random
import subprocess

from PIL import Image, ImageChops

import photos
from journey import Session, fill_folder_panel, full_size, main, require_tools, wait_until

PANEL = "^Select a Folder : Merge Files$"


def journey():
    require_tools("convert")
    with Session(accessibility=True) as s:
        folder = os.path.join(s.work, "frames")
        os.makedirs(folder)
        w, h = (400, 300) if full_size() else (64, 48)
        rnd = random.Random(7)
        for i in range(4):
            im = Image.new("RGB", (w, h))
            im.putdata([((x * 3 + i * 50) % 256, (y * 5 + rnd.randrange(40)) % 256, rnd.randrange(256))
                        for y in range(h) for x in range(w)])
            im.save(os.path.join(folder, "frame%d.png" % i))
        open(os.path.join(folder, "empty.png"), "wb").close()
        with open(os.path.join(folder, "notes.txt"), "w") as f:
            f.write("not a picture\n")
        expected = os.path.join(s.work, "expected.png")
        subprocess.run(["convert", *sorted(glob.glob(os.path.join(folder, "frame*.png"))),
                        "-evaluate-sequence", "mean", expected], check=True)

        s.launch()
        menu_window = s.wait_window("^Ordalith$")
        s.activate(menu_window)
        s.menu(menu_window, "File", "Merge Folder", "by Mean")
        panel = wait_until(lambda: s.windows(PANEL), 60, "the folder panel", interval=0.5)[0]
        fill_folder_panel(s, panel, PANEL, folder)
        merged = wait_until(lambda: [x for x in s.windows(".") if x != menu_window and s.title(x).startswith("Untitled")],
                            120, "the merged picture's window")[0]

        path = os.path.join(s.work, "merged.png")
        photos.save_as(s, merged, path, path, keep=(menu_window,))
        with Image.open(path) as ours, Image.open(expected) as theirs:
            a, b = ours.convert("RGB"), theirs.convert("RGB")
            assert a.size == (w, h), "the merged picture is %s" % (a.size,)
            worst = max(hi for lo, hi in ImageChops.difference(a, b).getextrema())
            assert worst <= 1, "the merged picture differs from ImageMagick's mean by up to %d" % worst


if __name__ == "__main__":
    main(journey)
