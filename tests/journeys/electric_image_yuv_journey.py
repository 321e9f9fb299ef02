"""An ElectricImage animation opens as a film: Next Frame shows its second picture, and
Save As "Diskus (YUV)" with its options set to PAL writes a 720 x 576 frame in two
fields that ffmpeg decodes equal to that picture fitted into the frame. An NV12 file of a
length no frame size names asks for its size, proposing the height the length gives."""

import os
import struct
import subprocess

from journey import Session, idle_before, is_checked, main, open_save_options, require_tools, text, wait_until

# The two pictures: smooth colours (4:2:2 keeps them), a darker corner in luminance only.
FRAMES = ((40, 90, 200), (210, 120, 60))
WIDTH, HEIGHT = 160, 120


def picture_rgb(colour, x, y):
    dark = 40 if x < 16 and y < 12 else 0
    return tuple(max(0, c - dark) for c in colour)


def electric_image(path):
    """Version 5, two raw 24-bit pictures, each with a one-entry palette."""
    out = bytearray(struct.pack(">HI", 5, len(FRAMES)))
    for colour in FRAMES:
        rect = struct.pack(">hhhh", 0, 0, HEIGHT, WIDTH)
        data = bytes(v for y in range(HEIGHT) for x in range(WIDTH) for v in picture_rgb(colour, x, y))
        out += struct.pack(">I", 0) + rect + bytes([24, 0]) + rect + bytes([0, 0])
        out += struct.pack(">IhH", len(data), 1, 0) + bytes(3) + data
    with open(path, "wb") as f:
        f.write(out)


def centre(s, win):
    from PIL import Image
    im = Image.open(s.screenshot(os.path.join(s.dir, "window.png"), win)).convert("RGB")
    return im.getpixel((im.width // 2, im.height // 2))


def close_to(a, b, tolerance=8):
    return all(abs(p - q) <= tolerance for p, q in zip(a, b))


def journey():
    import numpy as np
    require_tools("ffmpeg")
    with Session(accessibility=True) as s:
        film = os.path.join(s.work, "film.ei")
        electric_image(film)
        s.launch(film)
        win = s.wait_window(r"^film\.ei")

        def frame_text():
            for label in s.controls(win, role="label"):
                if " of " in (text(label) or ""):
                    return text(label)
            return None
        wait_until(lambda: frame_text() == "1 of 2", 30, "the film to show 1 of 2")
        wait_until(lambda: close_to(centre(s, win), FRAMES[0]), 30, "the first picture")
        s.press(s.wait_control(win, name="Next Frame", role="push button"))
        wait_until(lambda: frame_text() == "2 of 2", 30, "Next Frame to show 2 of 2")
        wait_until(lambda: close_to(centre(s, win), FRAMES[1]), 30, "the second picture")

        panel, dialog = open_save_options(s, win, "frame.yuv", "^Diskus \\(YUV\\).*", "^Diskus \\(YUV\\)$")
        pal = s.wait_control(dialog, name="^PAL$", role="radio button")
        s.press(pal)
        wait_until(lambda: is_checked(pal), 10, "PAL to be chosen")
        s.press(s.wait_control(dialog, name="^OK$", role="push button"))
        s.wait_no_window("^Diskus \\(YUV\\)$")
        s.press(s.wait_control(panel, name="^Save$", role="push button"))
        target = os.path.join(s.work, "frame.yuv")
        # A single-picture format: the program asks whether to save the frame shown.
        s.press(s.wait_control(None, name="^Save Current Only$", role="push button"))
        def saved():
            return os.path.exists(target) and os.path.getsize(target) == 720 * 576 * 2 and not s.windows("^Save As$")
        wait_until(saved, 60, "frame.yuv to be saved at 720 x 576",
                   doomed=idle_before(s, saved, "frame.yuv saved at 720 x 576"))

        decoded = subprocess.run(
            ["ffmpeg", "-v", "error", "-f", "rawvideo", "-pix_fmt", "uyvy422", "-s", "720x576", "-i", target,
             "-sws_flags", "accurate_rnd+full_chroma_int+bitexact", "-f", "rawvideo", "-pix_fmt", "rgb24", "-"],
            capture_output=True, check=True).stdout
        fields = np.frombuffer(decoded, np.uint8).reshape(576, 720, 3).astype(int)
        frame = np.empty_like(fields)
        frame[0::2], frame[1::2] = fields[:288], fields[288:]
        # 160 x 120 fits the frame unenlarged, centred: columns 280-439, rows 228-347.
        left, top = (720 - WIDTH) // 2, (576 - HEIGHT) // 2
        source = np.array([[picture_rgb(FRAMES[1], x, y) for x in range(WIDTH)] for y in range(HEIGHT)])
        inner = frame[top:top + HEIGHT, left:left + WIDTH]
        # The picture's first and last pair take some of the white paper's colour differences.
        diff = np.abs(inner - source).max(axis=2)
        worst = int(diff[:, 2:-2].max())
        assert worst <= 4, "the saved frame differs from the second picture by %d" % worst
        assert (frame[:top - 2] > 250).all(), "the frame around the picture is not white"

        # NV12 of a length outside the table: the size question proposes 1280 wide and
        # the height the length holds (length / width / 3 x 2).
        nv12 = os.path.join(s.work, "odd.nv12")
        length = 1280 * 300 * 3 // 2 + 77
        with open(nv12, "wb") as f:
            f.write(bytes([100]) * length)
        s.launch(nv12)
        question = s.wait_window("^YUV Import$")
        width = s.wait_control(question, name="^Width$", role="spin button")
        height = s.wait_control(question, name="^Height$", role="spin button")
        expected = str(length // 1280 // 3 * 2)
        wait_until(lambda: text(width) == "1280" and text(height) == expected, 20,
                   "the question to propose 1280 x %s" % expected)
        s.press(s.wait_control(question, name="^Cancel$", role="push button"))
        s.wait_no_window("^YUV Import$")


if __name__ == "__main__":
    main(journey)
