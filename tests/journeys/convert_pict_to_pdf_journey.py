"""PICT files turned into PDF documents from the Convert and Modify window: the action
popup set to "PICT to PDF", every picture selected and Convert pressed. Each picture (made
by netpbm's ppmtopict, 400 x 300) becomes a one-page PDF of 400 x 300 points (pdfinfo)
whose embedded picture has the source's pixels (pdfimages, Pillow). A picture of lines and
text stays vectors: pdftotext finds its text and pdfimages lists no picture in it."""

import os
import re
import struct
import subprocess

from PIL import Image, ImageChops

from convert_picture_catalog_journey import run_action
from convert_run_journey import choose_folder, open_convert_window
from journey import Session, full_size, idle_before, main, require_tools, wait_until


VECTOR_TEXT = "Lines and words"


def vector_pict(path):
    """A version-2 picture of 400 x 300 whose frame starts at (50, 100): two blue lines
    and VECTOR_TEXT in 18-point Times."""
    def op(code):
        return struct.pack(">H", code)
    p = struct.pack(">h4h", 0, 100, 50, 400, 450) + op(0x11) + op(0x02FF)
    p += op(0x0C00) + struct.pack(">hhii4hi", -2, 0, 72 << 16, 72 << 16, 100, 50, 400, 450, 0)
    p += op(0x1A) + struct.pack(">3H", 0, 0, 0xFFFF) + op(0x07) + struct.pack(">hh", 2, 2)
    p += op(0x20) + struct.pack(">4h", 120, 60, 380, 440) + op(0x20) + struct.pack(">4h", 380, 60, 120, 440)
    text = VECTOR_TEXT.encode("ascii")
    p += op(0x03) + struct.pack(">h", 20) + op(0x0D) + struct.pack(">h", 18)
    p += op(0x28) + struct.pack(">hh", 200, 80) + bytes([len(text)]) + text
    if len(p) % 2:
        p += b"\0"
    with open(path, "wb") as f:
        f.write(bytes(512) + p + op(0xFF))


def journey():
    require_tools("ppmtopict", "pdfinfo", "pdfimages", "pdftotext")
    count = 12 if full_size() else 3
    with Session(accessibility=True) as s:
        pictures = os.path.join(s.home, "Pictures")
        src, out = os.path.join(pictures, "pict"), os.path.join(pictures, "pdf")
        os.makedirs(src)
        os.makedirs(out)
        sources = {}
        for i in range(count):
            im = Image.new("RGB", (400, 300), (20 + 15 * i, 120, 220))
            for x in range(0, 400, 25):
                for y in range(300):
                    im.putpixel((x, y), (250, 250, 0))
            ppm = os.path.join(s.dir, "p%02d.ppm" % i)
            im.save(ppm)
            name = "drawing %02d.pict" % i
            with open(os.path.join(src, name), "wb") as f:
                subprocess.run(["ppmtopict", ppm], check=True, stdout=f)
            sources["drawing %02d.pdf" % i] = im
        vector_pict(os.path.join(src, "vector.pict"))

        s.launch("-browser", src)
        browser = s.wait_front_window(".", min_width=800)
        open_convert_window(s, browser)
        choose_folder(s, browser, "From\u2026", src)
        choose_folder(s, browser, "To\u2026", out)
        run_action(s, browser, "PICT ", "PICT to PDF")

        def done():
            for name in list(sources) + ["vector.pdf"]:
                path = os.path.join(out, name)
                info = subprocess.run(["pdfinfo", path], capture_output=True, text=True)
                if info.returncode != 0:
                    return False
            return True
        wait_until(done, 300, "%d PDF files" % count, interval=1.0,
                   doomed=idle_before(s, done, "%d PDF files" % count))
        for name, im in sources.items():
            path = os.path.join(out, name)
            info = subprocess.run(["pdfinfo", path], capture_output=True, text=True, check=True).stdout
            assert re.search(r"Pages:\s+1\n", info), info
            assert re.search(r"Page size:\s+400 x 300 pts", info), info
            prefix = os.path.join(s.dir, "img")
            subprocess.run(["pdfimages", "-png", path, prefix], check=True)
            with Image.open(prefix + "-000.png") as embedded:
                diff = ImageChops.difference(embedded.convert("RGB"), im).getextrema()
            assert max(hi for _, hi in diff) <= 2, "%s: pixels differ by %s" % (name, diff)
        vector = os.path.join(out, "vector.pdf")
        info = subprocess.run(["pdfinfo", vector], capture_output=True, text=True, check=True).stdout
        assert re.search(r"Page size:\s+400 x 300 pts", info), info
        text = subprocess.run(["pdftotext", vector, "-"], capture_output=True, text=True, check=True).stdout
        assert VECTOR_TEXT in text, "the text of vector.pdf is %r" % text
        images = subprocess.run(["pdfimages", "-list", vector], capture_output=True, text=True, check=True).stdout
        assert len(images.strip().splitlines()) == 2, "vector.pdf holds pictures:\n" + images


if __name__ == "__main__":
    main(journey)
