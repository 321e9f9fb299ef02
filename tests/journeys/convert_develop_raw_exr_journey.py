"""Developing camera raw files into OpenEXR pictures from the Convert and Modify window:
source and destination chosen in the folder panels, the action popup set to "Develop
Raw" and the run made (the linear 16-bit TIFFs), then set to "Develop Raw to OpenEXR" and
run again. The destination then holds one file "EXR" per raw file beside its TIFF; another
reader (ImageMagick's OpenEXR coder) finds a picture of the TIFF's size whose half floats
are the TIFF's linear values within half-float precision, and the raw files are left as
they were."""

import os
import struct
import subprocess

from convert_develop_raw_journey import bayer_dng, digest
from convert_run_journey import choose_action, open_convert_between, start_run
from journey import Session, full_size, idle_before, main, require_tools, wait_until


def samples(path, folder):
    """The picture's 16-bit RGB samples as ImageMagick reads them, its values as they stand
    (no transfer curve applied to the OpenEXR file's linear light)."""
    raw = os.path.join(folder, "samples.rgb")
    subprocess.run(["convert", path, "-set", "colorspace", "sRGB", "-depth", "16", "-endian", "LSB", "rgb:" + raw],
                   check=True, timeout=120)
    with open(raw, "rb") as f:
        data = f.read()
    os.remove(raw)
    return struct.unpack("<%dH" % (len(data) // 2), data)


def size_of(path):
    out = subprocess.run(["identify", "-format", "%w %h", path], capture_output=True, text=True, check=True)
    return tuple(map(int, out.stdout.split()))


def journey():
    require_tools("convert", "identify")
    count, size = (3, (1200, 800)) if full_size() else (2, (128, 96))
    with Session(accessibility=True) as s:
        pictures = os.path.join(s.home, "Pictures")
        src, out = os.path.join(pictures, "raw"), os.path.join(pictures, "developed")
        work = os.path.join(s.home, "work")
        for folder in (src, out, work):
            os.makedirs(folder)
        names = ["RAW_%02d.dng" % i for i in range(count)]
        for name in names:
            bayer_dng(os.path.join(src, name), size[0], size[1])
        before = {name: digest(os.path.join(src, name)) for name in names}
        bases = [os.path.splitext(n)[0] for n in names]

        def written(extension):
            return sorted(n for n in os.listdir(out) if n.endswith(extension))

        def whole(wanted, extension):
            # Every file there and read by another reader, the run over.
            if written(extension) != wanted or s.windows("^Progress$"):
                return None
            for name in wanted:
                if subprocess.run(["identify", os.path.join(out, name)], capture_output=True).returncode != 0:
                    return None
            return True

        browser = open_convert_between(s, src, out)
        choose_action(s, browser, "Develop Raw", "Develop")
        start_run(s, browser, lambda: s.windows("^Progress$") or written(".tiff"))
        tiffs = sorted(b + ".tiff" for b in bases)
        wait_until(lambda: whole(tiffs, ".tiff"), 300, "the TIFFs %s" % tiffs, interval=1.0,
                   doomed=idle_before(s, lambda: whole(tiffs, ".tiff"), "the TIFFs %s" % tiffs))

        choose_action(s, browser, "Develop Raw to OpenEXR", "Develop Raw to", shown="Develop Raw")
        start_run(s, browser, lambda: s.windows("^Progress$") or written(".EXR"))
        exrs = sorted(b + ".EXR" for b in bases)
        wait_until(lambda: whole(exrs, ".EXR"), 300, "the OpenEXR files %s" % exrs, interval=1.0,
                   doomed=idle_before(s, lambda: whole(exrs, ".EXR"), "the OpenEXR files %s" % exrs))

        for base in bases:
            tiff, exr = os.path.join(out, base + ".tiff"), os.path.join(out, base + ".EXR")
            with open(exr, "rb") as f:
                assert f.read(4) == b"\x76\x2f\x31\x01", "%s is no OpenEXR file" % exr
            assert size_of(exr) == size_of(tiff), "%s is %s, its TIFF %s" % (base, size_of(exr), size_of(tiff))
            linear, half = samples(tiff, work), samples(exr, work)
            assert len(half) == len(linear)
            worst = max(abs(h - t) - (t // 2048 + 2) for h, t in zip(half, linear))
            assert worst <= 0, "%s: a half float is %d levels off its TIFF value" % (base, worst)
            assert sum(1 for t in linear if t > 1000) > len(linear) // 4, "%s developed dark" % base
        assert {name: digest(os.path.join(src, name)) for name in names} == before, "a raw file was changed"


if __name__ == "__main__":
    main(journey)
