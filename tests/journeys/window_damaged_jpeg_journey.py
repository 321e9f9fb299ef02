"""A damaged JPEG named at launch opens in its window with the message that says what is
wrong with it, shown in the window: one smashed inside its coded data (an unexpected
restart marker, which djpeg also reports as corrupt) "may be damaged", naming libjpeg's
reason; one cut short at 60 % "ends before the picture does". The whole photo they were
made from opens with neither message, and opening wrote none of the files (sha256)."""

import os
import re
import subprocess

from PIL import Image

from journey import Session, idle_before, main, require_tools, sha256

DAMAGED = r'(?s)^The file "%s" may be damaged: Corrupt JPEG data: .+\. Only the part that could be decoded is shown\.$'
CUT = r'(?s)^The data of file "%s" ends before the picture does\. Only the part that arrived is shown\.$'
ANY = r'(?s)^The (file|data of file) ".*'


def journey():
    require_tools("djpeg")
    with Session(accessibility=True) as s:
        whole = os.path.join(s.work, "whole.jpg")
        im = Image.new("RGB", (96, 64))
        im.putdata([(x * 2, y * 3, (x + y) % 256) for y in range(64) for x in range(96)])
        im.save(whole, quality=90)
        data = open(whole, "rb").read()
        start = data.find(b"\xff\xda")
        middle = (start + len(data)) // 2
        rows = [
            ("smashed.jpg", data[:middle] + b"\xff\xd5" + data[middle + 2:], DAMAGED),
            ("cut.jpg", data[:start + (len(data) - start) * 6 // 10], CUT),
        ]
        for name, damaged, _ in rows:
            with open(os.path.join(s.work, name), "wb") as f:
                f.write(damaged)
        # The smashed file is damaged for the reference decoder too.
        reference = subprocess.run(["djpeg", os.path.join(s.work, "smashed.jpg")], capture_output=True)
        assert b"Corrupt JPEG data" in reference.stderr, reference.stderr
        kept = {name: sha256(os.path.join(s.work, name)) for name in ["whole.jpg"] + [r[0] for r in rows]}

        app = None
        for name, _, message in rows:
            path = os.path.join(s.work, name)
            launched = s.launch(path)
            app = app or launched
            win = s.wait_window(r"^%s\b" % re.escape(name))
            wanted = message % re.escape(name)

            def said():
                return [c.get_name() for c in s.controls(name=ANY + re.escape(name), role="label")]

            def shown():
                return any(re.match(wanted, t) for t in said())
            # Once the window is up and the program idle, a missing or other message is final.
            s.wait_control(win, name=wanted, role="label", timeout=20,
                           doomed=idle_before(s, shown, "the message on %s" % name))
            assert app.poll() is None, "the program ended (status %s)" % app.returncode

        s.launch(whole)
        win = s.wait_window(r"^whole\.jpg\b")
        spoken = [c.get_name() for c in s.controls(name=ANY + r"whole\.jpg", role="label")]
        assert not spoken, "the whole photo got a damage message: %s" % spoken
        changed = [n for n, k in kept.items() if sha256(os.path.join(s.work, n)) != k]
        assert not changed, "opening wrote %s" % changed


if __name__ == "__main__":
    main(journey)
