"""The browser copies its photos into a folder that holds ten of their names already:
Edit > Copy To… asks once about the first taken name, showing both files (their pixel
sizes read from the pictures); Escape there answers nothing and replaces nothing; Replace
with "Apply to All" copies every photo, the ten old files replaced by the new ones
(sha256), with no second question."""

import os
import time

import photos
from journey import Session, fill_copy_to_panel, full_size, idle_before, is_checked, main, sha256, wait_until

CONFLICT = "^File Exists$"


def journey():
    from PIL import Image
    with Session(accessibility=True) as s:
        count = 300 if full_size() else 30
        camera = os.path.join(s.home, "Pictures", "camera")
        names = photos.camera_folder(camera, count, (320, 240), distinct=12)
        target = os.path.join(s.work, "target")
        os.makedirs(target)
        taken = names[5:15]
        for n in taken:
            Image.new("RGB", (64, 48), (200, 30, 30)).save(os.path.join(target, n))

        old = {n: sha256(os.path.join(target, n)) for n in taken}

        s.launch("-browser", camera)
        browser = s.wait_front_window("^camera$", min_width=600)
        s.menu(browser, "Edit", "Select All")
        s.menu(browser, "Edit", "Copy To\u2026")
        fill_copy_to_panel(s, target)

        dialog = s.wait_window(CONFLICT, 120)
        # Both sides show their picture's size: the old 64 x 48 and the new 320 x 240.
        s.wait_control(dialog, name="^64 \u00D7 48$", role="label")
        s.wait_control(dialog, name="^320 \u00D7 240$", role="label")
        # The typed name is the taken one: Escape presses nothing, the question stays and
        # every old file keeps its bytes.
        s.key(dialog, "Escape")
        settled = time.monotonic() + 2
        while time.monotonic() < settled:
            changed = [n for n in taken if sha256(os.path.join(target, n)) != old[n]]
            assert not changed, "Escape at the question replaced %s" % changed
            assert s.windows(CONFLICT) == [dialog], "Escape answered the question (its windows now %s)" % (
                s.windows(CONFLICT))
            time.sleep(0.1)
        box = s.wait_control(dialog, name="^Apply to All$", role="check box")
        s.press(box)
        wait_until(lambda: is_checked(box), 10, "Apply to All to be checked")
        s.press(s.wait_control(dialog, name="^Replace$", role="push button"))

        def copied():
            # One look: the first question may close between two.
            shown = s.windows(CONFLICT)
            assert set(shown) <= {dialog}, "a second question was asked (the windows %s beside %d)" % (shown, dialog)
            present = [n for n in names if os.path.exists(os.path.join(target, n))]
            return len(present) == count and all(
                sha256(os.path.join(target, n)) == sha256(os.path.join(camera, n)) for n in taken)
        wait_until(copied, 300, "every photo copied, the ten taken names replaced", interval=0.5,
                   doomed=idle_before(s, copied, "every photo copied, the ten taken names replaced"))
        assert not s.windows(CONFLICT), "a second question was asked"
        assert sorted(os.listdir(target)) == sorted(names), "other files appeared in the folder"


if __name__ == "__main__":
    main(journey)
