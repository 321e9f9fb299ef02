"""An X pixmap opened through File > Open by keys shows its colours, named ones included
(navy from the X11 names), and its None entry as transparency: saved as PNG, Pillow reads
navy, the light grey and an alpha of 0 where the pixmap says None. Edit > Copy Special >
As X-Face then gives a face compface's own decoder reads, the 3:2 picture fitted into it
(dark on the left). The behaviour does not depend on the picture's size: a small one
serves."""

import os
import re
import subprocess

from journey import Session, fill_folder_panel, main, require_tools, save_as, wait_until


def pixmap(width, height):
    """The pixmap's C source: navy on the left half, light grey on the right, the first
    four pixels of the top row None."""
    rows = []
    for y in range(height):
        row = "N" * (width // 2) + "g" * (width // 2)
        rows.append("    " + row[4:] if y == 0 else row)
    body = ",\n".join('"%s"' % r for r in rows)
    return ("/* XPM */\nstatic char *face[] = {\n\"%d %d 3 1\",\n\"N c navy\",\n\"g c #F0F0F0\",\n"
            "\"  c None\",\n%s\n};\n" % (width, height, body))


def journey():
    require_tools("xclip", "uncompface")
    from PIL import Image
    with Session(accessibility=True) as s:
        width, height = 96, 64
        source = os.path.join(s.work, "face.xpm")
        with open(source, "w") as f:
            f.write(pixmap(width, height))

        s.launch()
        menu_window = s.wait_window("^Ordalith$")
        s.activate(menu_window)
        s.menu(menu_window, "File", "Open\u2026")
        opener = s.wait_window("^Open$")
        fill_folder_panel(s, opener, "^Open$", source)
        win = s.wait_window(r"^face\.xpm", timeout=120)

        saved = save_as(s, win, "face.png")
        with Image.open(saved) as im:
            rgba = im.convert("RGBA")
        assert rgba.size == (width, height), rgba.size
        assert rgba.getpixel((0, 1)) == (0, 0, 128, 255), rgba.getpixel((0, 1))
        assert rgba.getpixel((width - 1, height // 2)) == (240, 240, 240, 255), rgba.getpixel((width - 1, height // 2))
        assert rgba.getpixel((0, 0))[3] == 0 and rgba.getpixel((3, 0))[3] == 0, (rgba.getpixel((0, 0)), rgba.getpixel((3, 0)))
        assert rgba.getpixel((4, 0)) == (0, 0, 128, 255), rgba.getpixel((4, 0))

        before = s.run(["xclip", "-o", "-selection", "clipboard"], check=False)

        def face():
            text = s.run(["xclip", "-o", "-selection", "clipboard"], check=False)
            return text != before and text.startswith(" ") and len(text) > 20 and text
        s.menu(win, "Edit", "Copy Special", "As X-Face")
        text = wait_until(face, 30, "the clipboard to hold the X-Face text", interval=0.2)
        words = subprocess.run(["uncompface"], input=text.encode("ascii"), capture_output=True, check=True).stdout
        bits = [int(w, 16) for w in re.findall(rb"0x([0-9A-Fa-f]{4})", words)]
        assert len(bits) == 144, len(bits)
        rows = [bits[3 * y:3 * y + 3] for y in range(48)]
        # 96 x 64 fitted: 48 x 32 in the middle, eight white rows above and below; navy
        # (dark) on the left, the light grey on the right.
        assert all(row == [0, 0, 0] for row in rows[:6] + rows[42:]), [[hex(b) for b in r] for r in rows[:8]]
        assert all(row[0] == 0xFFFF and row[2] == 0 for row in rows[10:38]), [[hex(b) for b in r] for r in rows[8:12]]


if __name__ == "__main__":
    main(journey)
