"""A workflow's opacifier over a folder of camera photos, sent by ordalith-action to the
running program (its browser open) over the session bus: the job shows its progress
window "Script Command"; a second script command meanwhile is answered -1713 "Task is
already in progress"; the window's Stop button ends the job before the last photo, and
the action prints the PNGs written so far, each with an alpha channel (Pillow)."""
import os
import re
import subprocess

from PIL import Image

import photos
from journey import Session, full_size, main, require_tools, wait_until

NAME = "com.quenbright.ordalith9"


def journey():
    require_tools("gdbus")
    count = 300 if full_size() else 60
    size = (4000, 3000) if full_size() else (1600, 1200)
    with Session(accessibility=True) as s:
        folder = os.path.join(s.home, "Pictures", "camera")
        names = photos.camera_folder(folder, count, size, distinct=4)
        app = s.launch("-browser", folder)
        browser = s.wait_window("^camera$")
        s.run(["gdbus", "wait", "--session", "--timeout", "60", NAME], timeout=90)

        action = subprocess.Popen([os.path.join(os.path.dirname(s.program), "ordalith-action"), "opacifier",
                                   "--kind", "0", *[os.path.join(folder, n) for n in names]],
                                  env=s.env(), stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        progress = s.wait_window("^Script Command$", timeout=120)

        # Another command while the job runs is turned away with the number and the text.
        answer = s.run(["gdbus", "call", "--session", "--dest", NAME, "--object-path", "/com/quenbright/ordalith9",
                        "--method", NAME + ".Opacifier", "['file://%s']" % os.path.join(folder, names[0]), "0"])
        assert re.search(r"int16 -1713, 'Task is already in progress'", answer), answer

        # Stop: the job ends before the next photo and the action answers what was written.
        wait_until(lambda: any(n.endswith(".png") for n in os.listdir(folder)), 120, "a first PNG", interval=0.2)
        stop = s.wait_control("^Script Command$", name="^Stop$", role="push button")
        s.press(stop)
        out, err = action.communicate(timeout=300)
        assert action.returncode == 0, err
        written = out.split("\n")[:-1]
        pngs = sorted(os.path.join(folder, n) for n in os.listdir(folder) if n.endswith(".png"))
        assert written and len(written) < count, "%d of %d written: %s" % (len(written), count, err)
        assert sorted(written) == pngs, "answered %s, on disk %s" % (written[:3], pngs[:3])
        for path in written:
            with Image.open(path) as im:
                assert im.mode == "RGBA" and im.size == size, "%s: %s %s" % (path, im.mode, im.size)
        s.wait_no_window("^Script Command$")
        photos.quit_program(s, browser, app)


if __name__ == "__main__":
    main(journey)
