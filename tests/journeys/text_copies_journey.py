"""The image window's Edit > Copy Special texts and the IPTC copy and paste, read back
from the clipboard by xclip: "EXIF as Text" holds the camera's make as ExifTool wrote
it, "As PNG Data URI" decodes (Python's base64, Pillow) to the picture, "As X-Face" is a
face compface's own decoder reads, the picture fitted into it; "IPTC" copied from a captioned photo and "Paste
IPTC" into another one, saved, gives that photo the caption (ExifTool)."""

import base64
import io
import os
import re
import subprocess

from journey import Session, full_size, main, require_tools, save_as, wait_until


def clipboard(s, target="UTF8_STRING"):
    return s.run(["xclip", "-o", "-selection", "clipboard", "-t", target], check=False)


def copied(s, win, title, check):
    """Chooses Edit > Copy Special > title until the clipboard's text passes check."""
    before = clipboard(s)

    def done():
        text = clipboard(s)
        return text != before and check(text) and text
    s.menu(win, "Edit", "Copy Special", title)
    return wait_until(done, 30, "the clipboard to hold the text of %r" % title, interval=0.2)


def journey():
    require_tools("xclip", "exiftool", "uncompface")
    from PIL import Image, ImageChops
    with Session(accessibility=True) as s:
        size = (1200, 800) if full_size() else (120, 80)
        photo = os.path.join(s.work, "harbour.jpg")
        picture = Image.new("RGB", size, (240, 240, 230))
        picture.paste((20, 30, 40), (0, 0, size[0] // 2, size[1]))  # a dark left half
        picture.save(photo, quality=95)
        subprocess.run(["exiftool", "-q", "-overwrite_original", "-Make=Quenmark", "-Model=QX 1",
                        "-IPTC:Caption-Abstract=Boats at dawn", "-IPTC:Keywords=sea", photo], check=True)
        other = os.path.join(s.work, "plain.jpg")
        Image.new("RGB", (64, 48), (90, 120, 150)).save(other, quality=95)

        s.launch(photo)
        win = s.wait_window(r"^harbour\.jpg")

        exif = copied(s, win, "EXIF as Text", lambda t: "Quenmark" in t)
        assert re.search(r"Make\t: Quenmark", exif), exif[:400]

        uri = copied(s, win, "As PNG Data URI", lambda t: t.startswith("data:image/png;base64,"))
        lines = uri[len("data:image/png;base64,"):].split("\r\n")
        assert all(len(line) == 80 for line in lines[:-1] if line), [len(line) for line in lines][:5]
        with Image.open(io.BytesIO(base64.b64decode("".join(lines), validate=True))) as im:
            decoded = im.convert("RGB")
        assert decoded.size == size, decoded.size
        with Image.open(photo) as im:
            difference = ImageChops.difference(decoded, im.convert("RGB"))
        assert max(hi for _, hi in difference.getextrema()) <= 8, difference.getextrema()

        face = copied(s, win, "As X-Face", lambda t: t.startswith(" ") and len(t) > 20)
        words = subprocess.run(["uncompface"], input=face.encode("ascii"), capture_output=True, check=True).stdout
        bits = [int(w, 16) for w in re.findall(rb"0x([0-9A-Fa-f]{4})", words)]
        assert len(bits) == 144, len(bits)
        # Dark on the left: the leftmost word of a middle row is all black, the rightmost white.
        assert bits[24 * 3] == 0xFFFF and bits[24 * 3 + 2] == 0, [hex(b) for b in bits[72:75]]
        # The 3:2 picture is fitted, not stretched: 48 x 32 in the middle of the face,
        # eight white rows above and below it.
        rows = [bits[3 * y:3 * y + 3] for y in range(48)]
        assert all(row == [0, 0, 0] for row in rows[:6] + rows[42:]), [[hex(b) for b in r] for r in rows[:8]]
        assert all(row[0] == 0xFFFF for row in rows[10:38]), [hex(r[0]) for r in rows]

        before = clipboard(s, "TARGETS")
        s.menu(win, "Edit", "Copy Special", "IPTC")
        wait_until(lambda: "com.quenbright.itemanpa" in clipboard(s, "TARGETS") and clipboard(s, "TARGETS") != before,
                   30, "the IPTC on the clipboard", interval=0.2)

        s.launch(other)
        plain = wait_until(lambda: s.windows(r"^plain\.jpg"), 60, "the second photo's window")[0]
        s.wait_front_window(r"^plain\.jpg")
        s.menu(plain, "Edit", "Paste IPTC")
        saved = save_as(s, plain, "captioned.jpg")
        def caption():
            out = subprocess.run(["exiftool", "-s3", "-IPTC:Caption-Abstract", saved], capture_output=True,
                                 text=True).stdout.strip()
            return out == "Boats at dawn" and out
        wait_until(caption, 30, "the pasted caption in the saved photo", interval=0.5)


if __name__ == "__main__":
    main(journey)
