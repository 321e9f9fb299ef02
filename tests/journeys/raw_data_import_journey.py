"""A file of random bytes that no reader knows: the program shows its name and its first
bytes and offers an import as raw data. A first file is left with OK (nothing opens,
no error follows). For a second, the import asks for the layout: width 500 typed, Guess
fills in the height the data holds, OK opens a greyscale picture of that size whose
pixels are the file's bytes row by row (numpy's reshape of the saved PNG's pixels)."""

import os
import random

from journey import Session, full_size, main, save_as, text, type_into, wait_until

UNKNOWN = "^Unknown File Format$"
RAW = "^Import Raw Data$"


def journey():
    import numpy as np
    from PIL import Image

    with Session(accessibility=True) as s:
        length = 1000000 if full_size() else 100000
        rows = length // 500
        rng = random.Random(154)
        data = bytes(rng.getrandbits(8) for _ in range(length))
        # The bytes are no format any reader knows (no signature at the start).
        data = b"\x00\x01noise" + data[7:]
        left = os.path.join(s.work, "left-alone.dat")
        noise = os.path.join(s.work, "noise.dat")
        for path in (left, noise):
            with open(path, "wb") as f:
                f.write(data)

        app = s.launch(left)
        dialog = s.wait_window(UNKNOWN)
        label = s.wait_control(dialog, name=".*left-alone\\.dat.*broken.*", role="label")
        assert "format is unknown" in text(label), text(label)
        s.press(s.wait_control(dialog, name="^OK$", role="push button"))
        s.wait_no_window(UNKNOWN)
        # Nothing opens and no error is reported for a file the user chose to leave.
        assert not s.windows(RAW)
        assert app.poll() is None, "the program ended (status %s)" % app.returncode

        s.launch(noise)
        dialog = s.wait_window(UNKNOWN)
        s.wait_control(dialog, name=".*noise\\.dat.*", role="label")
        s.press(s.wait_control(dialog, name="^Import as Raw Data\u2026$", role="push button"))
        raw = s.wait_window(RAW)
        width = s.wait_control(raw, name="^Width$")
        type_into(s, raw, width, "500")
        wait_until(lambda: text(width) == "500", 30, "the width 500 (%r)" % text(width))
        s.press(s.wait_control(raw, name="^Guess$", role="push button"))
        height = s.wait_control(raw, name="^Height$")
        wait_until(lambda: text(height) == str(rows), 30, "the guessed height %d (%r)" % (rows, text(height)))
        s.press(s.wait_control(raw, name="^OK$", role="push button"))
        s.wait_no_window(RAW)

        win = s.wait_window(r"^noise\.dat")
        saved = save_as(s, win, "noise.png")
        with Image.open(saved) as im:
            assert im.size == (500, rows), im.size
            pixels = np.asarray(im.convert("L"))
        expected = np.frombuffer(data, dtype=np.uint8)[: 500 * rows].reshape(rows, 500)
        assert np.array_equal(pixels, expected), "the picture is not the file's bytes row by row"


if __name__ == "__main__":
    main(journey)
