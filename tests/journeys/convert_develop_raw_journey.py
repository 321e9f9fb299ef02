"""Developing camera raw files from the Convert and Modify window: source and destination
chosen in the folder panels, the action popup set to "Develop Raw", every file selected
and Convert pressed. The destination then holds one TIFF per raw file, named like it with
"tiff", which tiffinfo reads as an RGB picture of 16 bits a sample at the raw file's
developed size; the raw files are left as they were."""

import hashlib
import os
import re
import subprocess

from convert_run_journey import choose_action, open_convert_between, start_run
from journey import Session, full_size, idle_before, main, require_tools, wait_until

# The Bayer DNG of a made-up camera the raw reader's tests make (RGGB mosaic of 12 bits
# over a black level, with its colour matrix and white balance): its Python script, taken
# from their support header so that both make the same file.
RAW_SUPPORT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "Backend", "Formats", "Further",
                           "CameraRawTestSupport.h")


def bayer_dng(path, width, height, description="-"):
    with open(RAW_SUPPORT) as f:
        header = f.read()
    start = header.index('kDNGScript = R"PY(') + len('kDNGScript = R"PY(')
    script = header[start:header.index(')PY"', start)]
    subprocess.run(["/usr/bin/python3", "-c", script, path, str(width), str(height), description, "-"], check=True, timeout=120)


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
            bayer_dng(os.path.join(src, name), size[0], size[1])
        before = {name: digest(os.path.join(src, name)) for name in names}

        browser = open_convert_between(s, src, out)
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
        infos = wait_until(finished, 300, "the developed TIFFs %s" % wanted, interval=1.0,
                           doomed=idle_before(s, finished, "the developed TIFFs %s" % wanted))
        for name, info in infos.items():
            assert "Bits/Sample: 16" in info, "%s: %s" % (name, info)
            assert "Samples/Pixel: 3" in info, "%s: %s" % (name, info)
            width, height = map(int, re.search(r"Image Width: (\d+) Image Length: (\d+)", info).groups())
            assert abs(width - size[0]) <= 16 and abs(height - size[1]) <= 16, "%s is %dx%d" % (name, width, height)
        assert {name: digest(os.path.join(src, name)) for name in names} == before, "a raw file was changed"


if __name__ == "__main__":
    main(journey)
