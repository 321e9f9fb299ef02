"""A file whose pictures live only in its resource fork (an empty data fork and an
AppleDouble "._" companion holding two PICT resources, made by netpbm's ppmtopict): opening
it shows "Resources from <name>" with both resources listed, and no error. The first
resource is selected and taken with Open: it opens as a new image and leaves the list,
the other stays; Close puts the dialog away. The new image, saved as PNG, has the picture's pixels (Pillow), its
marked top-left corner included."""

import os
import struct
import subprocess

from PIL import Image, ImageChops

from journey import Session, main, require_tools, save_as, wait_until

NAME = "Old Scans"
DIALOG = "^Resources from %s$" % NAME


def picture(path, size, marked):
    """A PICT of the size: orange, with a blue 5 x 3 block in its top-left corner when
    marked. The picture's bytes without the file's 512-byte header."""
    im = Image.new("RGB", size, (230, 120, 20))
    if marked:
        for x in range(5):
            for y in range(3):
                im.putpixel((x, y), (10, 40, 200))
    im.save(path + ".ppm")
    im.save(path + ".png")
    pict = subprocess.run(["ppmtopict", path + ".ppm"], check=True, capture_output=True).stdout
    return pict[512:]


def resource_fork(resources):
    """The classic resource-fork layout holding the (id, bytes) pairs as 'PICT' resources."""
    data = b""
    offsets = []
    for _, body in resources:
        offsets.append(len(data))
        data += struct.pack(">I", len(body)) + body
    data_offset = 256
    map_offset = data_offset + len(data)
    type_list = struct.pack(">H", 0) + b"PICT" + struct.pack(">HH", len(resources) - 1, 2 + 8)
    refs = b"".join(struct.pack(">hHI4x", rid, 0xFFFF, off & 0xFFFFFF) for (rid, _), off in zip(resources, offsets))
    map_body = type_list + refs
    map_bytes = bytes(16) + struct.pack(">IHHHH", 0, 0, 0, 28, 28 + len(map_body)) + map_body
    header = struct.pack(">IIII", data_offset, map_offset, len(data), len(map_bytes))
    map_bytes = header + map_bytes[16:]
    return header + bytes(240) + data + map_bytes


def journey():
    require_tools("ppmtopict")
    with Session(accessibility=True) as s:
        marked = picture(os.path.join(s.work, "marked"), (40, 30), True)
        other = picture(os.path.join(s.work, "other"), (12, 8), False)
        fork = resource_fork([(128, marked), (129, other)])
        path = os.path.join(s.work, NAME)
        open(path, "wb").close()
        with open(os.path.join(s.work, "._" + NAME), "wb") as f:
            f.write(struct.pack(">II16xH", 0x00051607, 0x00020000, 1) + struct.pack(">III", 2, 38, len(fork)) + fork)

        app = s.launch(path)
        dialog = s.wait_window(DIALOG)
        first = s.wait_control(dialog, name="^PICT 128$")
        s.wait_control(dialog, name="^PICT 129$")
        s.press(first)
        s.press(s.wait_control(dialog, name="^Open$", role="push button"))
        win = s.wait_window("^%s PICT_128" % NAME)
        # The taken resource left the list; the other is still offered.
        wait_until(lambda: not s.controls(dialog, name="^PICT 128$"), 30, "PICT 128 to leave the list")
        assert s.controls(dialog, name="^PICT 129$"), "PICT 129 left the list too"
        assert app.poll() is None, "the program ended (status %s)" % app.returncode
        s.press(s.wait_control(dialog, name="^Close$", role="push button"))
        s.wait_no_window(DIALOG)

        saved = save_as(s, win, "taken.png")
        with Image.open(saved) as got, Image.open(os.path.join(s.work, "marked.png")) as want:
            assert got.size == (40, 30), got.size
            assert ImageChops.difference(got.convert("RGB"), want).getbbox() is None, "the pixels differ"
            assert got.convert("RGB").getpixel((0, 0)) == (10, 40, 200)


if __name__ == "__main__":
    main(journey)
