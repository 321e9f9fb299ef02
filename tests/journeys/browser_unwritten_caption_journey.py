"""Metadata > IPTC/XMP > Insert DESCRIPT.ION into Caption on photos it cannot write: a
photo another program holds (flock, as a backup or sync tool takes it), a locked photo
(no write permission for its owner) and a photo cut short keep their bytes (sha256), and
the command's one notice names each photo with its reason (in use; locked; cut). Let go
and unlocked, the captions the DESCRIPT.ION file gives are written (ExifTool)."""

import json
import os
import re
import subprocess
import time

from PIL import Image

import photos
from journey import Held, Session, idle_before, idle_doom, main, require_tools, sha256, wait_until

# The program waits this long for a file another program holds, then leaves it.
LOCK_WAIT = 5.0


def caption(path):
    out = subprocess.run(["exiftool", "-j", "-IPTC:Caption-Abstract", path], check=True, capture_output=True,
                         text=True).stdout
    return json.loads(out)[0].get("Caption-Abstract")


def journey():
    require_tools("exiftool")
    with Session(accessibility=True) as s:
        folder = os.path.join(s.home, "Pictures", "described")
        os.makedirs(folder)
        held, locked, cut = (os.path.join(folder, name) for name in ("held.jpg", "locked.jpg", "cut.jpg"))
        for path in (held, locked, cut):
            Image.new("RGB", (320, 240), (90, 140, 200)).save(path, "JPEG", quality=85)
            subprocess.run(["exiftool", "-q", "-overwrite_original", "-IPTC:Caption-Abstract=old", path], check=True)
        with open(cut, "r+b") as f:
            f.truncate(os.path.getsize(cut) * 2 // 3)
        with open(os.path.join(folder, "DESCRIPT.ION"), "w") as f:
            f.write("held.jpg The held photo\r\nlocked.jpg The locked photo\r\ncut.jpg The cut photo\r\n")
        os.chmod(locked, 0o444)

        app = s.launch("-browser", folder)
        browser = s.wait_front_window("^described$", min_width=800)
        photos.click_first_thumbnail(s, browser)

        # Each photo left is named once with its own reason; neither changes.
        rows = [("held.jpg", r"held\.jpg\W* is in use by another program"),
                ("locked.jpg", r"locked\.jpg\W* (is|was) locked"),
                ("cut.jpg", r"cut\.jpg\W* does not read whole")]
        before = {p: sha256(p) for p in (held, locked, cut)}
        with Held(held, 30):
            s.menu(browser, "Metadata", "IPTC/XMP", "Insert DESCRIPT.ION into Caption")
            chosen = time.monotonic()

            def rewritten():
                if app.poll() is not None:
                    return "the program ended (status %s)" % app.returncode
                changed = [os.path.basename(p) for p in before if sha256(p) != before[p]]
                return "rewritten while it could not be written: %s" % changed if changed else None
            silent = idle_doom(lambda: time.monotonic() - chosen > 2 * LOCK_WAIT + 3, lambda: (
                "the program is idle %.1f s after Insert DESCRIPT.ION into Caption with no word of the photos left "
                "(its windows: %s)" % (time.monotonic() - chosen, [s.title(w) for w in s.app_windows()])))
            pattern = r"(?s)" + "".join(r"(?=.*%s)" % reason for _, reason in rows) + ".*"

            def other_notice():
                # A notice that does not name every photo with its reason (the first read of
                # the labels of the program's dialogs).
                shown = [c.get_name() for c in s.controls(None, role="label") if " was left as it was" in
                         (c.get_name() or "") or " left as it was" in (c.get_name() or "")]
                return "the notice does not name every photo with its reason: %s" % shown if shown and not any(
                    re.match(pattern, t) for t in shown) else None
            said = wait_until(lambda: s.controls(None, name=pattern, role="label"), 30,
                              "the notice naming every photo with its reason",
                              doomed=lambda: rewritten() or silent() or (time.monotonic() - chosen > 2 * LOCK_WAIT + 3
                                                                         and other_notice()))
            print("notice: %s" % said[0].get_name())
            assert rewritten() is None, rewritten()
            for _ in said:
                s.key(None, "Return")
        assert {p: sha256(p) for p in before} == before, "a photo changed after the notice, with no command"
        assert [caption(p) for p in (held, locked, cut)] == ["old"] * 3

        # Let go and unlocked, their captions are written; the cut photo is named again.
        os.chmod(locked, 0o644)
        s.menu(browser, "Metadata", "IPTC/XMP", "Insert DESCRIPT.ION into Caption")
        written = lambda: caption(held) == "The held photo" and caption(locked) == "The locked photo"  # noqa: E731
        wait_until(written, 30, "both captions written", doomed=idle_before(s, written, "both captions written"))
        only_cut = r"(?s)(?=.*cut\.jpg\W* does not read whole)(?!.*held\.jpg)(?!.*locked\.jpg).*"
        said = wait_until(lambda: s.controls(None, name=only_cut, role="label"), 30, "the notice naming the cut photo",
                          doomed=idle_before(s, lambda: s.controls(None, name=only_cut, role="label"),
                                             "the notice naming the cut photo"))
        for _ in said:
            s.key(None, "Return")
        assert sha256(cut) == before[cut], "the cut photo was rewritten"
        photos.quit_program(s, browser, app)


if __name__ == "__main__":
    main(journey)
