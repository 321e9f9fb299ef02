"""Opening a camera-size JPEG in the window, beside feh --scale-down: each program is
started with the file on its own virtual screen (the journeys' session: Xvfb, openbox, a
private home) and timed from its start to the first screen that shows the picture (the
green block at its centre, read from the X server), the two in turn, pairs of runs; the
median of each and of the pair ratios are printed. The first, uncounted pair warms the
file cache and the program's preferences.

    /usr/bin/python3 bench/window_open.py build/release/bin/ordalith [pairs] [picture.jpg]

A picture given is used as it is (it needs the block); otherwise a 6,000 x 4,000
photo-like JPEG (quality 90, 4:2:0) is made with Pillow. A picture with a colour
profile (a PNG tagged Adobe RGB) is shown by ordalith matched to the screen's sRGB and
by feh as its samples are: the block is found in either colour. A CMYK picture's block
is looked for in the colour of the plain conversion and in the one ordalith's own
conversion gives it."""

import ctypes
import os
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "journeys"))
from journey import Session  # noqa: E402

BLOCK = (30, 210, 40)


def make_picture(path, width=6000, height=4000):
    import numpy
    from PIL import Image
    rng = numpy.random.default_rng(7)
    # Smooth gradients with grain: a photo's detail for the entropy decoder.
    y, x = numpy.mgrid[0:height, 0:width].astype(numpy.float32)
    base = numpy.stack([128 + 90 * numpy.sin(x / 370 + k) * numpy.cos(y / 290 - k) for k in (0, 1, 2)], axis=2)
    grain = rng.normal(0, 12, (height, width, 3)).astype(numpy.float32)
    a = numpy.clip(base + grain, 0, 255).astype(numpy.uint8)
    a[height * 2 // 5:height * 3 // 5, width * 2 // 5:width * 3 // 5] = BLOCK
    Image.fromarray(a).save(path, quality=90, subsampling=2)


class Screen:
    """Reads the root window's pixels straight from the X server (libX11 by ctypes)."""

    class XImage(ctypes.Structure):
        _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                    ("format", ctypes.c_int), ("data", ctypes.POINTER(ctypes.c_ubyte)),
                    ("byte_order", ctypes.c_int), ("bitmap_unit", ctypes.c_int),
                    ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int), ("depth", ctypes.c_int),
                    ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int)]

    def __init__(self, display, width, height, colours=(BLOCK,)):
        self.colours = colours
        self.x = ctypes.CDLL("libX11.so.6")
        self.x.XOpenDisplay.restype = ctypes.c_void_p
        self.x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x.XDefaultRootWindow.restype = ctypes.c_ulong
        self.x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        self.x.XGetImage.restype = ctypes.POINTER(self.XImage)
        self.x.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                     ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        self.x.XFree.argtypes = [ctypes.c_void_p]
        self.dpy = self.x.XOpenDisplay(display.encode())
        if not self.dpy:
            raise RuntimeError("cannot open display " + display)
        self.root = self.x.XDefaultRootWindow(self.dpy)
        self.width, self.height = width, height

    def shows_block(self):
        """Whether some 4 x 4 patch of the screen has the block's colour."""
        import numpy
        im = self.x.XGetImage(self.dpy, self.root, 0, 0, self.width, self.height, 0xFFFFFFFF, 2)  # ZPixmap
        if not im:
            return False
        try:
            img = im.contents
            n = img.bytes_per_line * img.height
            raw = numpy.ctypeslib.as_array(img.data, shape=(n,)).reshape(img.height, img.bytes_per_line)
            bgr = raw[:, :img.width * 4].reshape(img.height, img.width, 4)[::4, ::4, :3].astype(int)
            for colour in self.colours:
                hit = (abs(bgr[..., 2] - colour[0]) <= 12) & (abs(bgr[..., 1] - colour[1]) <= 12) & \
                      (abs(bgr[..., 0] - colour[2]) <= 12)
                if int(hit.sum()) >= 16:
                    return True
            return False
        finally:
            self.x.XFree(im.contents.data)
            self.x.XFree(im)


def block_colours(picture):
    """The block's colour, and for a picture with a colour profile the same samples
    matched from that profile to sRGB as well."""
    import io
    from PIL import Image, ImageCms
    with Image.open(picture) as im:
        icc = im.info.get("icc_profile")
        if im.mode == "CMYK":
            # The block as each program may show it: the plain model conversion (Pillow's,
            # as feh's loader makes it) and ordalith's match through its CMYK profile.
            plain = im.convert("RGB").getpixel((im.width // 2, im.height // 2))
            shown = os.path.join(os.path.dirname(os.path.abspath(picture)), "block-shown.png")
            subprocess.run([os.environ["OD_ORDALITH"], "-convert", picture, "-format", "PNG", "-to", shown],
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
            with Image.open(shown) as matched:
                colour = matched.convert("RGB").getpixel((matched.width // 2, matched.height // 2))
            os.remove(shown)
            return (BLOCK, plain, colour)
    if not icc:
        return (BLOCK,)
    matched = ImageCms.applyTransform(Image.new("RGB", (1, 1), BLOCK), ImageCms.buildTransform(
        ImageCms.ImageCmsProfile(io.BytesIO(icc)), ImageCms.createProfile("sRGB"), "RGB", "RGB"))
    return (BLOCK, matched.getpixel((0, 0)))


def time_to_picture(s, screen, argv, env, timeout=60.0):
    """Seconds from starting argv to the block on the screen; the program is then ended."""
    start = time.monotonic()
    p = subprocess.Popen(argv, env=env, cwd=s.work, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        while not screen.shows_block():
            if time.monotonic() - start > timeout or p.poll() is not None:
                raise RuntimeError("%s showed no picture (status %s)" % (argv[0], p.poll()))
            time.sleep(0.002)
        return time.monotonic() - start
    finally:
        p.terminate()
        try:
            p.wait(timeout=20)
        except subprocess.TimeoutExpired:
            p.kill()
            p.wait()
        # The screen is clear of the last window before the next one starts.
        while screen.shows_block():
            time.sleep(0.01)


def main():
    program = os.path.abspath(sys.argv[1])
    pairs = int(sys.argv[2]) if len(sys.argv) > 2 else 7
    os.environ["OD_ORDALITH"] = program
    with Session(width=1280, height=800) as s:
        picture = sys.argv[3] if len(sys.argv) > 3 else os.path.join(s.work, "photo.jpg")
        if not os.path.exists(picture):
            make_picture(picture)
        screen = Screen(s.display, s.width, s.height, block_colours(picture))
        env = s.env()
        ours, feh, ratios = [], [], []
        for n in range(pairs + 1):
            a = time_to_picture(s, screen, [program, picture], env)
            b = time_to_picture(s, screen, ["feh", "--scale-down", picture], env)
            if n:
                ours.append(a)
                feh.append(b)
                ratios.append(a / b)
                print("pair %d: ordalith %.3f s, feh %.3f s, ratio %.2f" % (n, a, b, a / b), flush=True)
        print("median: ordalith %.3f s, feh --scale-down %.3f s; ratio of pairs %.2f (%.2f to %.2f)" % (
            statistics.median(ours), statistics.median(feh), statistics.median(ratios), min(ratios), max(ratios)))


if __name__ == "__main__":
    main()
