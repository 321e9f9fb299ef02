"""A folder holding a PNG whose XMP (a compressed iTXt chunk of under 2 KB) nests
200,000 elements, beside three good pictures, opened as a launch opens it
(`ordalith -browser FOLDER`): the browser's background readers meet the packet and
ignore it, the browser stays up and draws the three good pictures' thumbnails."""

import os
import struct
import time
import zlib

from PIL import Image

from journey import Session, main, wait_until
from photos import yellow_marks


def png_chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)


def deep_png(path, levels):
    packet = (b'<?xpacket begin="\xef\xbb\xbf" id="W5M0MpCehiHzreSzNTczkc9d"?>'
              b'<x:xmpmeta xmlns:x="adobe:ns:meta/"><rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">'
              b'<rdf:Description rdf:about="" xmlns:d="http://ns.example.invalid/d/">' +
              b"<d:a>" * levels + b"</d:a>" * levels +
              b'</rdf:Description></rdf:RDF></x:xmpmeta><?xpacket end="w"?>')
    header = struct.pack(">IIBBBBB", 64, 48, 8, 2, 0, 0, 0)
    rows = b"".join(b"\0" + bytes((40, 160, 90)) * 64 for _ in range(48))
    itxt = b"XML:com.adobe.xmp\0\x01\x00\0\0" + zlib.compress(packet, 9)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", header) + png_chunk(b"iTXt", itxt) +
                png_chunk(b"IDAT", zlib.compress(rows)) + png_chunk(b"IEND", b""))


def journey():
    good = 3
    with Session() as s:
        folder = os.path.join(s.work, "deep")
        os.makedirs(folder)
        deep_png(os.path.join(folder, "deep.png"), 200000)
        assert os.path.getsize(os.path.join(folder, "deep.png")) < 4096
        for i in range(good):
            picture = Image.new("RGB", (320, 240), (20 + i * 40, 90, 160))
            picture.paste((250, 250, 0), (0, 0, 60, 45))  # a marked corner
            picture.save(os.path.join(folder, "good%d.png" % i))

        app = s.launch("-browser", folder)
        browser = s.wait_window("^deep$")
        shots = os.path.join(s.dir, "shots")
        os.makedirs(shots)

        def drawn():
            assert app.poll() is None, "the program ended with status %s" % app.returncode
            path = s.screenshot(os.path.join(shots, "screen.png"))
            x, y, w, h = s.geometry(browser)
            view = Image.open(path).convert("RGB").crop((x, y, x + w, y + h))
            return yellow_marks(view) > good * 200
        wait_until(drawn, 60, "the good pictures' thumbnails", interval=0.3)
        # The deep picture's cell was made too (its thumbnail or the broken-picture icon):
        # the browser is still up a few seconds after every cell was drawn.
        until = time.monotonic() + 3
        while time.monotonic() < until:
            assert app.poll() is None, "the program ended with status %s" % app.returncode
            time.sleep(0.2)
        assert drawn()

        s.key(browser, "ctrl+q")
        assert s.wait_exit(app, 60) == 0


if __name__ == "__main__":
    main(journey)
