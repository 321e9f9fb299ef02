"""The browser's toolbar share item mails the selection: two photos whose names hold a
blank and quotes, selected, Share > E-Mail and the mail dialog's OK hand the desktop's
mail program (a stand-in xdg-email on PATH that records its arguments, so no shell reads
them) one --attach per photo, each a JPEG copy of its photo named after it."""

import os
import re
import stat

from PIL import Image

import photos
from journey import Session, extents, main, wait_until

FAKE = """#!/bin/sh
# Records each argument on a line of its own and keeps a copy of every attachment.
printf '%%s\\n' "$@" > '%(record)s.part'
mkdir -p '%(kept)s'
while [ $# -gt 0 ]; do
  if [ "$1" = "--attach" ]; then cp "$2" '%(kept)s/'; shift; fi
  shift
done
mv '%(record)s.part' '%(record)s'
"""


def journey():
    with Session(accessibility=True) as s:
        folder = os.path.join(s.home, "Pictures", "share")
        os.makedirs(folder)
        names = ["a beach \"sun\".jpg", "b it's late.jpg"]
        for i, name in enumerate(names):
            Image.new("RGB", (640, 480), (40 + 100 * i, 120, 200)).save(os.path.join(folder, name), quality=90)
        bin_folder = os.path.join(s.work, "bin")
        os.makedirs(bin_folder)
        record = os.path.join(s.work, "arguments.txt")
        kept = os.path.join(s.work, "kept")
        fake = os.path.join(bin_folder, "xdg-email")
        with open(fake, "w") as f:
            f.write(FAKE % {"record": record, "kept": kept})
        os.chmod(fake, os.stat(fake).st_mode | stat.S_IXUSR)
        os.environ["PATH"] = bin_folder + os.pathsep + os.environ.get("PATH", "")

        app = s.launch("-browser", folder)
        browser = s.wait_front_window("^share$", min_width=800)
        photos.click_first_thumbnail(s, browser, count=2)
        s.key(browser, "ctrl+a")
        share = s.wait_control(browser, name="^Share$", role="push button")
        x, y, w, h = extents(share)
        before = set(s.app_windows())
        s.click(x + w // 2, y + h // 2)
        wait_until(lambda: set(s.app_windows()) - before, 20, "the share menu")
        s.key(None, "Down")
        s.key(None, "Return")  # its first entry, E-Mail
        dialog = s.wait_window("^Send by E-mail$", 30)
        s.press(s.wait_control(dialog, name="OK", role="push button"))
        wait_until(lambda: os.path.exists(record), 120, "the mail program's arguments")
        with open(record) as f:
            arguments = f.read().splitlines()
        attached = [arguments[i + 1] for i, a in enumerate(arguments) if a == "--attach"]
        # The copies are named as their photos, the characters a mail client may refuse
        # in a name written as "_".
        copies = [re.sub(r"[^A-Za-z0-9.]", "_", n) for n in names]
        assert sorted(os.path.basename(a) for a in attached) == sorted(copies), arguments
        for name, colour in zip(copies, ((40, 120, 200), (140, 120, 200))):
            with Image.open(os.path.join(kept, name)) as im:
                assert im.format == "JPEG" and im.size == (640, 480), (im.format, im.size)
                got = im.convert("RGB").getpixel((320, 240))
                assert all(abs(a - b) < 30 for a, b in zip(got, colour)), (name, got)

        photos.quit_program(s, browser, app)


if __name__ == "__main__":
    main(journey)
