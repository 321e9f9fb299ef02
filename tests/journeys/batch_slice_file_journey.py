"""Assign Slice File with a slice file chosen in the file dialog of the real add-function
dialog (default none), over camera-size gradients written as PNG. The file, written here
in the slice file layout ("SLICES REV.2", a little-endian count, then per slice its top,
left, bottom and right as little-endian 16-bit numbers and its URL and name as 256-byte
Pascal strings), holds three slices, the last reaching past the picture's right edge. A
written file keeps its slices in its resource fork, which this desktop stores beside it
as an AppleDouble "._" file: the journey reads that file and the resource map in it by
their published layouts and checks the slices by the plain definition: one 'RECT'
resource per slice, in order, named by its URL, holding its rectangle (big-endian top,
left, bottom, right), the last one cut to the picture. Without the file no resource is
written."""

import os
import struct

from batch_geometry_marks_journey import add_dialog, add_function, choose_file, gradient_batch, run_batch, use_batch_as_png
from journey import Session, full_size, main, require_tools, wait_until

COUNT = 6 if full_size() else 3
SIZE = (3000, 2000) if full_size() else (640, 480)
# (top, left, bottom, right), URL, name
SLICES = [((0, 0, 200, 320), "https://example.org/left", "left"),
          ((0, 320, 200, 640), "https://example.org/right", "right"),
          ((250, 100, 400, 900), "https://example.org/wide", "wide")]


def slice_file(path, slices):
    data = b"SLICES REV.2" + struct.pack("<I", len(slices))
    for rect, url, name in slices:
        data += struct.pack("<4h", *rect)
        for text in (url, name):
            data += (bytes([len(text)]) + text.encode()).ljust(256, b"\0")
    with open(path, "wb") as f:
        f.write(data)


def resource_fork(apple_double):
    """The resource fork (entry 2) of an AppleDouble file."""
    with open(apple_double, "rb") as f:
        data = f.read()
    magic, _version = struct.unpack(">II", data[:8])
    assert magic == 0x00051607, "%s: no AppleDouble file" % apple_double
    (count,) = struct.unpack(">H", data[24:26])
    for i in range(count):
        entry, offset, length = struct.unpack(">III", data[26 + 12 * i:38 + 12 * i])
        if entry == 2:
            return data[offset:offset + length]
    return b""


def resources(fork, kind):
    """(id, name, data) of every resource of the type in a resource fork, by id."""
    data_offset, map_offset, _, _ = struct.unpack(">IIII", fork[:16])
    m = fork[map_offset:]
    type_list, name_list = struct.unpack(">HH", m[24:28])
    (types,) = struct.unpack(">H", m[type_list:type_list + 2])
    found = []
    for t in range(types + 1):
        at = type_list + 2 + 8 * t
        code, count, refs = struct.unpack(">4sHH", m[at:at + 8])
        if code != kind:
            continue
        for r in range(count + 1):
            ref = m[type_list + refs + 12 * r:type_list + refs + 12 * r + 12]
            rid, name_at = struct.unpack(">hH", ref[:4])
            offset = int.from_bytes(ref[5:8], "big")
            name = None
            if name_at != 0xFFFF:
                n = m[name_list + name_at]
                name = m[name_list + name_at + 1:name_list + name_at + 1 + n].decode()
            (length,) = struct.unpack(">I", fork[data_offset + offset:data_offset + offset + 4])
            found.append((rid, name, fork[data_offset + offset + 4:data_offset + offset + 4 + length]))
    return sorted(found)


def journey():
    require_tools("xdotool")
    with Session(accessibility=True) as s:
        folder = os.path.join(s.home, "slices")
        os.makedirs(folder)
        path = os.path.join(folder, "three.slices")
        slice_file(path, SLICES)
        src, out, _, browser = gradient_batch(s, COUNT, SIZE)
        with add_dialog(s, browser) as dialog:
            add_function(s, dialog, "Assign Slice File")
            choose_file(s, dialog, s.wait_control(dialog, name="Choose\u2026", role="push button", timeout=20), path)
            wait_until(lambda: s.controls(dialog, name="three.slices", role="label"), 20, "the slice file's name")

        use_batch_as_png(s, browser)
        names = run_batch(s, browser, out, COUNT)
        w, h = SIZE
        foreseen = [(url, (top, left, min(bottom, h), min(right, w))) for (top, left, bottom, right), url, _ in SLICES]
        for name in names:
            companion = os.path.join(out, "._" + name)
            assert os.path.exists(companion), "%s: no resource fork beside it" % name
            found = resources(resource_fork(companion), b"RECT")
            got = [(n, struct.unpack(">4h", d)) for _, n, d in found]
            assert got == foreseen, "%s: slices %s, foreseen %s" % (name, got, foreseen)
            ids = [rid for rid, _, _ in found]
            assert ids == list(range(ids[0], ids[0] + len(ids))), (name, ids)
        print("%d outputs, each with the file's %d slices in its resource fork, the last cut to %dx%d" % (
            len(names), len(foreseen), w, h))


if __name__ == "__main__":
    main(journey)
