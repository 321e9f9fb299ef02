"""Metadata > Rating > 3 stars from the real browser on a photo whose IPTC and XMP disagree
(ExifTool wrote one caption, headline and keyword into IPTC and others into XMP, the IPTC
caption with an accented letter): ExifTool reads every tag of the file before and after
(-a -G1), and the rating is the only one that changed; both sets of fields are as they
were."""

import json
import os
import subprocess

from journey import Session, main, require_tools, wait_until
import photos

STARS = "\u2605\u2605\u2605"
# Tags a metadata write legitimately renews, beside the one asked for: the file's dates and
# size, the XMP writer's name, and the character set the IPTC record it writes back declares
# (with the record's digest; its texts read the same, as the check of every field shows).
RENEWED = {"System:FileModifyDate", "System:FileAccessDate", "System:FileInodeChangeDate", "System:FileSize",
           "XMP-x:XMPToolkit", "IPTC:CodedCharacterSet", "File:CurrentIPTCDigest"}


def tags(path):
    out = subprocess.run(["exiftool", "-j", "-a", "-G1", "-n", path], capture_output=True, text=True, check=True).stdout
    found = json.loads(out)[0]
    found.pop("SourceFile", None)
    return found


def journey():
    require_tools("exiftool")
    with Session(accessibility=True) as s:
        folder = os.path.join(s.work, "disagree")
        os.makedirs(folder)
        photo = os.path.join(folder, "photo.jpg")
        photos.marked_picture(320, 240, 1).save(photo, quality=90)
        subprocess.run(["exiftool", "-q", "-overwrite_original",
                        "-IPTC:Caption-Abstract=Hafen in K\u00f6ln", "-IPTC:Headline=Boats", "-IPTC:Keywords=sea",
                        "-XMP-dc:Description=Market at noon", "-XMP-photoshop:Headline=Stalls",
                        "-XMP-dc:Subject=town", photo], check=True)
        before = tags(photo)
        assert before.get("IPTC:Caption-Abstract") != before.get("XMP-dc:Description"), before
        assert "XMP-xmp:Rating" not in before, before

        app = s.launch("-browser", folder)
        browser = s.wait_window("^disagree$")
        photos.select_all_for(s, browser, "Metadata", "Rating")
        s.menu(browser, "Metadata", "Rating", STARS)

        def changed():
            after = tags(photo)
            return {k: (before.get(k), after.get(k)) for k in set(before) | set(after)
                    if k not in RENEWED and before.get(k) != after.get(k)}

        def other_fields():
            """Any change beside the rating is wrong at once: the write is one field's."""
            others = {k: v for k, v in changed().items() if k != "XMP-xmp:Rating"}
            if others:
                return "the rating changed other tags too: %s" % others
            return "the program ended (status %s)" % app.returncode if app.poll() is not None else None

        wait_until(lambda: changed().get("XMP-xmp:Rating", (None, None))[1] == 3, 30, "the XMP rating 3 in the photo",
                   doomed=other_fields)
        assert other_fields() is None, other_fields()


if __name__ == "__main__":
    main(journey)
