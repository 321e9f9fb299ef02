"""The unsaved work outlives the display: a photo is inverted (unsaved), then the X server
goes and the request to end comes right after it, as at a logout that takes the display
first. The program ends, and the inverted photo is kept for the next start (Pillow reads
the copy kept under the state folder); nothing is written over the photo."""

import glob
import os
import signal

from journey import Session, main


def journey():
    from PIL import Image
    with Session(accessibility=True) as s:
        kept = os.path.join(s.env()["XDG_STATE_HOME"], "Ordalith", "Unsaved Pictures")
        source = os.path.join(s.work, "photo.png")
        Image.new("RGB", (64, 48), (40, 90, 200)).save(source)
        program = s.launch(source)
        win = s.wait_window(r"^photo\.png")
        s.menu(win, "Adjust", "Invert")
        s.wait_title(win, r"\*$")
        display = s._processes[0]
        display.kill()
        display.wait()
        program.send_signal(signal.SIGTERM)
        s.wait_exit(program, 30)
        copies = glob.glob(os.path.join(kept, "*.tiff"))
        assert len(copies) == 1, "kept: %r" % copies
        assert Image.open(copies[0]).convert("RGB").getpixel((5, 5)) == (215, 165, 55), \
            "the kept copy is not the inverted photo"
        assert Image.open(source).convert("RGB").getpixel((5, 5)) == (40, 90, 200), "the photo itself was written"


if __name__ == "__main__":
    main(journey)
