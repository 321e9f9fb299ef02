"""File Info over many photos at once: in a browser over a folder of 40 photos (some
already carrying IPTC data of their own), Edit > Select All and File > Get Info… (Ctrl+I)
ask whether to change all of them; after Change All the dialog shows the first photo's
values with every apply flag clear. Typing a caption ticks only the caption's flag, and
OK writes it into all 40 files in one undoable step. ExifTool then reads the caption
from every file, and a full `exiftool -a -G1` listing of each file differs from the one
taken before only by the caption, the file's own size and dates, and the IPTC
writer's envelope and XMP mirror of the values the file already had; Edit > Undo brings
the old files back."""

import os
import subprocess

from PIL import Image

from browser_rating_journey import yellow_box
from journey import Session, full_size, idle_before, is_checked, main, replace_text, require_tools, text, wait_until

CAPTION = "Harbour lights, all forty"

# What writing the caption may change besides the caption itself: the file's size and
# dates, and the digest ExifTool computes over the IPTC block.
CHANGING = ("[System]", "[File]", "[Composite]", "[ExifTool]")


def listing(path):
    out = subprocess.run(["exiftool", "-a", "-G1", "-s", "-n", path], capture_output=True, text=True).stdout
    return [line for line in out.splitlines()
            if not line.startswith(CHANGING) and "CurrentIPTCDigest" not in line]


# The IPTC writer's own envelope (record version, character set) and the XMP packet it
# mirrors the record into: a mirrored value must equal the file's IPTC value before.
ENVELOPE = ("[IPTC]          ApplicationRecordVersion", "[IPTC]          CodedCharacterSet", "[XMP-x]")
MIRRORS = {"[XMP-dc]        Subject": "[IPTC]          Keywords",
           "[XMP-photoshop] Headline": "[IPTC]          Headline",
           "[XMP-photoshop] City": "[IPTC]          City"}


def tag_values(lines):
    values = {}
    for line in lines:
        tag, _, value = line.partition(":")
        values.setdefault(tag.rstrip(), []).append(value.strip())
    return values


def changes(before, after):
    """The lines lost and gained, less the caption, the envelope and faithful mirrors."""
    def counted(line):
        return "Caption-Abstract" not in line and "[XMP-dc]        Description" not in line \
            and not line.startswith(ENVELOPE)
    old = tag_values(before)
    lost = [line for line in before if line not in after and counted(line)]
    gained = []
    for line in after:
        if line in before or not counted(line):
            continue
        tag, _, value = line.partition(":")
        mirrored = MIRRORS.get(tag.rstrip())
        if mirrored and ", ".join(old.get(mirrored, [])) == value.strip():
            continue
        gained.append(line)
    return lost, gained


def caption(path):
    return subprocess.run(["exiftool", "-s3", "-IPTC:Caption-Abstract", path],
                          capture_output=True, text=True).stdout.strip()


def journey():
    require_tools("exiftool")
    count = 40
    size = (1200, 900) if full_size() else (240, 180)
    with Session(accessibility=True) as s:
        folder = os.path.join(s.home, "Pictures", "harbour")
        os.makedirs(folder)
        paths = []
        for i in range(count):
            picture = Image.new("RGB", size, (40, 90 + i * 3, 160))
            if i == 0:
                # The first cell's mark, low, where the cell's IPTC badge does not cover it.
                picture.paste((250, 250, 0), (0, size[1] * 3 // 5, size[0] // 4, size[1]))
            path = os.path.join(folder, "IMG_%04d.jpg" % i)
            picture.save(path, quality=85)
            paths.append(path)
        # Some photos carry data of their own that the caption must leave alone.
        subprocess.run(["exiftool", "-q", "-overwrite_original", "-IPTC:Headline=Pier", "-IPTC:Keywords=sea",
                        "-IPTC:Keywords=boat", "-IPTC:Caption-Abstract=Old caption", paths[0], paths[7]], check=True)
        subprocess.run(["exiftool", "-q", "-overwrite_original", "-EXIF:Make=Camera", "-IPTC:City=Bergen",
                        paths[12]], check=True)
        before = {p: listing(p) for p in paths}
        bytes_before = {p: open(p, "rb").read() for p in paths}

        s.launch("-browser", folder)
        browser = s.wait_front_window("^harbour$", min_width=600)
        box = s.geometry(browser)
        shot = os.path.join(s.dir, "screen.png")
        mark = wait_until(lambda: yellow_box(s.screenshot(shot), box), 60, "the first thumbnail")
        s.click(mark[0], mark[1], keys_follow=True)
        s.menu(browser, "Edit", "Select All")
        s.key(browser, "ctrl+i")
        change_all = s.wait_control(name="Change All", role="push button", timeout=60)
        s.press(change_all)

        dialog = s.wait_window("^File Info$", 60)
        field = s.wait_control("^File Info$", name="Caption", role="text")
        # The first photo's own values are shown; no flag is set yet.
        wait_until(lambda: text(field) == "Old caption", 10, "the first photo's caption")
        flag = s.wait_control("^File Info$", name="Apply Caption", role="check box")
        assert not is_checked(flag), "the caption's flag was set before any edit"
        headline_flag = s.wait_control("^File Info$", name="Apply Headline", role="check box")
        assert not is_checked(headline_flag)
        replace_text(s, field, CAPTION, window=dialog, expect=False)
        wait_until(lambda: text(field) == CAPTION, 10, "the typed caption")
        wait_until(lambda: is_checked(flag), 10, "the caption's flag set by the edit")
        assert not is_checked(headline_flag), "typing a caption set another field's flag"
        s.press(s.wait_control("^File Info$", name="OK", role="push button"))
        s.wait_no_window("^File Info$")

        wait_until(lambda: all(caption(p) == CAPTION for p in paths), 120, "the caption in all 40 photos",
                   interval=1.0,
                   doomed=idle_before(s, lambda: all(caption(p) == CAPTION for p in paths),
                                      "the caption in all 40 photos"))
        for p in paths:
            found = changes(before[p], listing(p))
            assert found == ([], []), "%s: lost %s, gained %s" % (os.path.basename(p), *found)
        # One undoable step: Undo restores every file.
        s.activate(browser)
        s.menu(browser, "Edit")
        s.press(s.wait_control(browser, name="Undo.*", role="menu item", menus=True))
        wait_until(lambda: all(open(p, "rb").read() == bytes_before[p] for p in paths), 120,
                   "every photo as it was", interval=1.0)


if __name__ == "__main__":
    main(journey)
