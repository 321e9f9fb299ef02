"""The unsaved work outlives the display with nothing else to end the program: a large
photo is inverted (unsaved), then the X server goes and no request to end follows. The
program meets the broken connection alone, in the toolkit and in Xlib beneath it, whose
own handler would end the program at once, on whichever thread met it, while the copy of
the picture was still being written. The program ends, and the inverted photo is kept
whole for the next start: Pillow decodes the whole copy kept under the state folder, at
its full size and inverted to its last corner; nothing is written over the photo."""

import glob
import os

from journey import Session, main

WIDTH, HEIGHT = 8000, 6000


def journey():
    from PIL import Image
    with Session(accessibility=True) as s:
        kept = os.path.join(s.env()["XDG_STATE_HOME"], "Ordalith", "Unsaved Pictures")
        source = os.path.join(s.work, "photo.png")
        Image.new("RGB", (WIDTH, HEIGHT), (40, 90, 200)).save(source, compress_level=1)
        program = s.launch(source)
        win = s.wait_window(r"^photo\.png", 120)
        s.menu(win, "Adjust", "Invert")
        s.wait_title(win, r"\*$", 120)
        display = s._processes[0]
        display.kill()
        display.wait()
        s.wait_exit(program, 60)
        copies = glob.glob(os.path.join(kept, "*.tiff"))
        assert len(copies) == 1, "kept: %r" % (os.listdir(kept) if os.path.isdir(kept) else kept)
        copy = Image.open(copies[0])
        copy.load()  # the whole copy, not only its header
        assert copy.size == (WIDTH, HEIGHT), "the kept copy is %r" % (copy.size,)
        copy = copy.convert("RGB")
        for corner in ((5, 5), (WIDTH - 1, HEIGHT - 1)):
            assert copy.getpixel(corner) == (215, 165, 55), "the kept copy is not the inverted photo at %r" % (corner,)
        assert Image.open(source).convert("RGB").getpixel((5, 5)) == (40, 90, 200), "the photo itself was written"


if __name__ == "__main__":
    main(journey)
