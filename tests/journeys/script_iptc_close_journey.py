"""A photo whose IPTC and XMP ExifTool wrote (the city Lyon in both, keywords holding ";"
and ",", an urgency, and a caption the two blocks disagree on), open in the real program: its window object's SetIPTCCity (gdbus call) marks
the picture edited, so that Close (Ctrl+W) asks to save; Cancel keeps the window, Ctrl+S
saves, and ExifTool reads the new city in IPTC and in its XMP mirror alike, every other
field (the keywords whole, the urgency and each block's own caption among them) as it was.
File > Duplicate… of it saved as another JPEG holds the same fields."""
import json
import os
import re
import subprocess

from PIL import Image

from journey import (PROGRAM_BUS_NAME, Session, cancel_save_question, main, program_call, require_tools,
                     save_as, wait_saved, wait_until)
KEYWORDS = ["rock;roll", "Smith, John", "Łódź", "sea"]
STAMPS = {"SourceFile", "XMP-x:XMPToolkit", "IPTC:EnvelopeRecordVersion", "IPTC:ApplicationRecordVersion",
          "IPTC:CodedCharacterSet"}


def answer(s, path, method, *arguments):
    return program_call(s, method, *arguments, path=path, interface=PROGRAM_BUS_NAME + ".Window")


def image_window(s):
    for path in re.findall(r"'(/com/quenbright/ordalith9/window/\d+)'", program_call(s, "Windows")):
        if "'image'" in answer(s, path, "GetWindowType"):
            return path
    return None


def tags(path):
    out = subprocess.run(["exiftool", "-m", "-j", "-a", "-G1", "-IPTC:All", "-XMP:All", path],
                         capture_output=True, text=True, check=True).stdout
    return {k: v for k, v in json.loads(out)[0].items() if k not in STAMPS}


def journey():
    require_tools("gdbus", "exiftool")
    with Session(accessibility=True) as s:
        source = os.path.join(s.home, "lyon.jpg")
        Image.new("RGB", (320, 240), (40, 90, 160)).save(source, quality=90)
        sep = "\x1f"
        subprocess.run(["exiftool", "-q", "-overwrite_original", "-sep", sep, "-IPTC:CodedCharacterSet=UTF8",
                        "-IPTC:City=Lyon", "-XMP-photoshop:City=Lyon", "-IPTC:Caption-Abstract=Vieux Lyon",
                        "-XMP-dc:Description=Old Lyon", "-IPTC:Urgency=3", "-IPTC:Keywords=" + sep.join(KEYWORDS),
                        "-XMP-dc:Subject=" + sep.join(KEYWORDS), source], check=True)
        before = tags(source)
        assert before.get("IPTC:Urgency") == 3 and before.get("XMP-dc:Description") == "Old Lyon", before
        s.launch(source)
        win = s.wait_window(r"^lyon\.jpg")
        s.run(["gdbus", "wait", "--session", "--timeout", "60", PROGRAM_BUS_NAME], timeout=90)
        image = wait_until(lambda: image_window(s), 60, "the image window's object")

        assert "int16 0, ''" in answer(s, image, "SetIPTCCity", "Kraków")
        assert "(true, int16 0, '')" in answer(s, image, "GetIsDocumentEdited"), "the city left the picture unedited"

        # Close asks: the change is never thrown away without a question.
        s.key(win, "ctrl+w")
        cancel_save_question(s)

        since = os.stat(source).st_mtime_ns
        s.key(win, "ctrl+s")
        wait_saved(s, win, source, since)
        after = tags(source)
        assert after.get("IPTC:City") == "Kraków" and after.get("XMP-photoshop:City") == "Kraków", \
            "the city in IPTC and XMP: %r / %r" % (after.get("IPTC:City"), after.get("XMP-photoshop:City"))
        moved = {k: (before.get(k), after.get(k)) for k in set(before) | set(after)
                 if before.get(k) != after.get(k) and k not in ("IPTC:City", "XMP-photoshop:City")}
        assert not moved, "fields the setter did not name changed: %s" % moved

        # File > Duplicate… of the saved photo, saved under a name of its own: the copy holds
        # the same IPTC and XMP, the urgency among them.
        s.menu(win, "File", "Duplicate\u2026")
        duplicate = s.wait_window("^Duplicate$")
        s.wait_control("^Duplicate$", role="text")
        s.press(s.wait_control("^Duplicate$", name="OK", role="push button"))
        s.wait_no_window("^Duplicate$")
        copy = s.wait_window(r"^Copy of lyon\.jpg")
        copied = tags(save_as(s, copy, "copy.jpg"))
        lost = {k: (after.get(k), copied.get(k)) for k in set(after) | set(copied) if after.get(k) != copied.get(k)}
        assert not lost, "the duplicate saved changed the fields: %s" % lost


if __name__ == "__main__":
    main(journey)
