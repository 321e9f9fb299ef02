"""Developing camera raw files from the Convert and Modify window: source and destination
chosen in the folder panels, the action popup set to "Develop Raw", every file selected
and Convert pressed. The destination then holds one TIFF per raw file, named like it with
"tiff", which tiffinfo reads as an RGB picture of 16 bits a sample at the raw file's
developed size; the raw files are left as they were."""

import hashlib
import os
import re
import subprocess

import numpy as np
import tifffile

from convert_run_journey import choose_action, choose_folder, open_convert_window, start_run
from journey import Session, full_size, main, require_tools, wait_until


def bayer_dng(path, width, height, seed):
    """A Bayer DNG of a made-up camera (RGGB mosaic of 12 bits over a black level, with
    its colour matrix and white balance), as a camera stores its raw picture."""
    rng = np.random.default_rng(seed)
    y, x = np.mgrid[0:height, 0:width]
    cfa = (200 + (x * 3000 // width) + (y * 2000 // height) + rng.integers(0, 300, (height, width))).astype(np.uint16)
    tags = [
        (33421, 'H', 2, (2, 2), True), (33422, 'B', 4, (0, 1, 1, 2), True), (50706, 'B', 4, (1, 4, 0, 0), True),
        (50708, 's', 0, "Journey Camera", True), (50717, 'I', 1, 4095, True), (50714, 'H', 1, 200, True),
        (50721, '2i', 9, (10000, 10000, -2000, 10000, -1000, 10000, -3000, 10000, 12000, 10000, 1000, 10000,
                          -500, 10000, 1000, 10000, 8000, 10000), True),
        (50728, '2I', 3, (5, 10, 10, 10, 7, 10), True), (50778, 'H', 1, 21, True),
        (271, 's', 0, "Journey", True), (272, 's', 0, "Camera", True),
    ]
    with tifffile.TiffWriter(path) as tw:
        tw.write(cfa, photometric=32803, compression=None, extratags=tags, subfiletype=0, software="", metadata=None)


def digest(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def journey():
    require_tools("tiffinfo")
    count, size = (6, (1200, 800)) if full_size() else (2, (128, 96))
    with Session(accessibility=True) as s:
        pictures = os.path.join(s.home, "Pictures")
        src, out = os.path.join(pictures, "raw"), os.path.join(pictures, "developed")
        os.makedirs(src)
        os.makedirs(out)
        names = ["RAW_%02d.dng" % i for i in range(count)]
        for i, name in enumerate(names):
            bayer_dng(os.path.join(src, name), size[0], size[1], i)
        before = {name: digest(os.path.join(src, name)) for name in names}

        s.launch("-browser", src)
        browser = s.wait_front_window(".", min_width=800)
        open_convert_window(s, browser)
        choose_folder(s, browser, "From\u2026", src)
        choose_folder(s, browser, "To\u2026", out)
        choose_action(s, browser, "Develop Raw", "Develop")

        def developed():
            return sorted(n for n in os.listdir(out) if n.endswith(".tiff"))
        start_run(s, browser, lambda: s.windows("^Progress$") or developed())
        wanted = sorted(os.path.splitext(n)[0] + ".tiff" for n in names)

        def finished():
            # A TIFF is whole once tiffinfo reads its directory.
            if developed() != wanted:
                return None
            infos = {}
            for name in wanted:
                info = subprocess.run(["tiffinfo", os.path.join(out, name)], capture_output=True, text=True)
                if info.returncode != 0:
                    return None
                infos[name] = info.stdout
            return infos
        infos = wait_until(finished, 300, "the developed TIFFs %s" % wanted, interval=1.0)
        for name, info in infos.items():
            assert "Bits/Sample: 16" in info, "%s: %s" % (name, info)
            assert "Samples/Pixel: 3" in info, "%s: %s" % (name, info)
            width, height = map(int, re.search(r"Image Width: (\d+) Image Length: (\d+)", info).groups())
            assert abs(width - size[0]) <= 16 and abs(height - size[1]) <= 16, "%s is %dx%d" % (name, width, height)
        assert {name: digest(os.path.join(src, name)) for name in names} == before, "a raw file was changed"


if __name__ == "__main__":
    main(journey)
