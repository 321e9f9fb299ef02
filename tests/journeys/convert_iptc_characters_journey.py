"""IPTC texts written in Windows Latin-1 made UTF-8 from the Convert and Modify window:
source and destination chosen in the folder panels, the action popup set to "Convert
IPTC Characters: Windows Latin-1 to UTF-8", every photo selected and Convert pressed. The
destination then holds a copy of each photo whose IPTC caption is stored as UTF-8 with
the UTF-8 marker (ExifTool reads it so), while the photos themselves keep their Latin-1
bytes; a photo without IPTC is not copied."""

import os
import subprocess

import photos
from convert_run_journey import choose_action, open_convert_between, start_run
from journey import Session, full_size, idle_before, main, require_tools, wait_until

CAPTION = "Caf\u00e9 au bord de l'eau"


def journey():
    require_tools("exiftool")
    count = 30 if full_size() else 3
    with Session(accessibility=True) as s:
        pictures = os.path.join(s.home, "Pictures")
        src, out = os.path.join(pictures, "latin"), os.path.join(pictures, "utf8")
        names = ["IMG_%03d.jpg" % i for i in range(count)]
        os.makedirs(src)
        os.makedirs(out)
        for i, name in enumerate(names):
            photos.save_photo(os.path.join(src, name), photos.marked_picture(160, 120, i))
        args = os.path.join(s.dir, "captions.args")
        with open(args, "w") as f:
            for name in names:
                f.write("-charset\niptc=Latin\n-IPTC:Caption-Abstract=%s\n-overwrite_original\n%s\n-execute\n"
                        % (CAPTION, os.path.join(src, name)))
        subprocess.run(["exiftool", "-q", "-q", "-@", args], check=True, timeout=300, stdout=subprocess.DEVNULL)
        photos.save_photo(os.path.join(src, "plain.jpg"), photos.marked_picture(160, 120, 99))
        latin, utf8 = CAPTION.encode("cp1252"), CAPTION.encode("utf-8")
        for name in names:
            with open(os.path.join(src, name), "rb") as f:
                assert latin in f.read(), "%s holds no Latin-1 caption" % name

        browser = open_convert_between(s, src, out)
        choose_action(s, browser, "Convert IPTC Characters: Windows Latin-1 to UTF-8", "Convert IPTC")

        def copies():
            return sorted(n for n in os.listdir(out) if not n.startswith("."))
        start_run(s, browser, lambda: s.windows("^Progress$") or copies())

        def converted():
            if copies() != names:
                return None
            listing = subprocess.run(["exiftool", "-q", "-s3", "-f", "-IPTC:CodedCharacterSet", "-IPTC:Caption-Abstract",
                                      "-ext", "jpg", out], capture_output=True, text=True).stdout
            return listing if listing.count(CAPTION) == count else None
        wait_until(converted, 300, "%d converted copies" % count, interval=1.0,
                   doomed=idle_before(s, converted, "%d converted copies" % count))
        for name in names:
            with open(os.path.join(out, name), "rb") as f:
                data = f.read()
            assert latin not in data and utf8 in data, "%s still holds Latin-1" % name
            charset = subprocess.run(["exiftool", "-s3", "-IPTC:CodedCharacterSet", os.path.join(out, name)],
                                     capture_output=True, text=True, check=True).stdout.strip()
            assert charset == "UTF8", "%s is marked %r" % (name, charset)
            with open(os.path.join(src, name), "rb") as f:
                assert latin in f.read(), "the source %s was changed" % name
        assert "plain.jpg" not in copies(), "a photo without IPTC was copied"


if __name__ == "__main__":
    main(journey)
