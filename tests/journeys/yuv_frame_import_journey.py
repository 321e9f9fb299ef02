"""A headerless NV12 video frame (numpy's smooth test picture, laid out as ffmpeg's
rawvideo nv12): opening it asks for the frame's width; 500 typed, the height follows
from the file's length (1332 rows for 1,000,000 bytes), OK opens a picture of that size
whose pixels match ffmpeg's own decoding of the frame within 2 levels. Cancel opens
nothing."""

import os
import subprocess

from journey import Session, full_size, main, save_as, text, type_into, wait_until

YUV = "^YUV Import$"


def journey():
    import numpy as np
    from PIL import Image

    with Session(accessibility=True) as s:
        length = 1000000 if full_size() else 100000
        w = 500
        rows = (length // w // 3) * 2
        yy, xx = np.mgrid[0:rows, 0:w].astype(np.float64)
        y = (16 + 219 * (0.5 + 0.5 * np.sin(xx / 37.0 + yy / 53.0))).clip(16, 235).astype(np.uint8)
        cy, cx = np.mgrid[0 : rows // 2, 0 : w // 2].astype(np.float64)
        cb = (128 + 100 * np.sin(cx / 160.0 + cy / 130.0)).astype(np.uint8)
        cr = (128 + 100 * np.sin(cx / 160.0 + cy / 130.0 + 1.7)).astype(np.uint8)
        frame = y.tobytes() + np.stack([cb, cr], axis=2).reshape(rows // 2, w).tobytes()
        path = os.path.join(s.work, "frame.nv12")
        with open(path, "wb") as f:
            f.write(frame + bytes(length - len(frame)))
        reference = os.path.join(s.work, "reference.rgb")
        subprocess.run(["ffmpeg", "-v", "error", "-y", "-f", "rawvideo", "-pix_fmt", "nv12", "-s", "%dx%d" % (w, rows),
                        "-i", path, "-sws_flags", "accurate_rnd+full_chroma_int+bitexact", "-f", "rawvideo",
                        "-pix_fmt", "rgb24", reference], check=True)

        # Cancel first: nothing opens, the program goes on.
        app = s.launch(path)
        dialog = s.wait_window(YUV)
        s.press(s.wait_control(dialog, name="^Cancel$", role="push button"))
        s.wait_no_window(YUV)
        assert not s.windows(r"^frame\.nv12")
        assert app.poll() is None, "the program ended (status %s)" % app.returncode

        s.launch(path)
        dialog = s.wait_window(YUV)
        width = s.wait_control(dialog, name="^Width$")
        type_into(s, dialog, width, str(w))
        wait_until(lambda: text(width) == str(w), 30, "the width %d (%r)" % (w, text(width)))
        height = s.wait_control(dialog, name="^Height$")
        wait_until(lambda: text(height) == str(rows), 30, "the height %d (%r)" % (rows, text(height)))
        s.press(s.wait_control(dialog, name="^OK$", role="push button"))
        s.wait_no_window(YUV)

        win = s.wait_window(r"^frame\.nv12")
        saved = save_as(s, win, "frame.png")
        with Image.open(saved) as im:
            assert im.size == (w, rows), im.size
            pixels = np.asarray(im.convert("RGB")).astype(np.int16)
        expected = np.fromfile(reference, dtype=np.uint8).reshape(rows, w, 3).astype(np.int16)
        worst = int(np.abs(pixels - expected).max())
        assert worst <= 2, "the picture differs from ffmpeg's decoding by %d levels" % worst


if __name__ == "__main__":
    main(journey)
