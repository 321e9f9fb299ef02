"""A script opening a PDF meets no dialog: SilentOpen and Open over the session bus answer
within 5 seconds with a window whose picture has the resolution the preferences' PDF pane
holds (144 dpi: a page of 200 x 100 points becomes 400 x 200 pixels; the window's picture
copied to the clipboard, xclip and Pillow judge). A damaged PDF is answered with an error,
and the next call is answered too. A password-protected PDF (qpdf) is answered by SilentOpen
and Open with an error naming it within 5 seconds, and no window comes up (the window
manager's client list)."""
import io
import os
import re
import subprocess
import time

from journey import ManagedWindows, Session, bus_call, main, require_tools, wait_until

NAME = "com.quenbright.ordalith9"
ROOT = "/com/quenbright/ordalith9"


def call(s, path, interface, method, *arguments):
    # A dialog the call meets (the PDF import's) fails it at once, naming the dialog.
    result = bus_call(s, path, interface, method, *arguments)
    assert result.returncode == 0, "%s %s: %s" % (method, arguments, result.stderr)
    return result.stdout.strip()


def root(s, method, *arguments):
    return call(s, ROOT, NAME, method, *arguments)


def make_pdf(path, size, colour):
    from PIL import Image
    Image.new("RGB", size, colour).save(path, "PDF", resolution=72.0)


def window_paths(s):
    return re.findall(r"'(/com/quenbright/ordalith9/window/\d+)'", root(s, "Windows"))


def opened_in_time(s, method, pdf, before):
    """Calls the method on the file; the answer and the new window's object path, both
    within 5 seconds of the call."""
    started = time.monotonic()
    answer = root(s, method, "['file://%s']" % pdf)
    assert time.monotonic() - started < 5, "%s answered after %.1f s" % (method, time.monotonic() - started)
    assert "int16 0" in answer, "%s: %s" % (method, answer)
    new = wait_until(lambda: [p for p in window_paths(s) if p not in before], 5, "the window of " + method)
    s.wait_window("^%s" % re.escape(os.path.basename(pdf)), timeout=5)
    return new[0]


def copied_picture(s, path):
    """The window's whole picture, copied to the clipboard, as Pillow reads it."""
    from PIL import Image
    width, height = map(int, re.findall(r"-?\d+", call(s, path, NAME + ".Window", "GetImageDimension"))[:2])
    assert "int16 0" in call(s, path, NAME + ".Window", "SetSelection", "(0, 0, %d, %d)" % (height, width))
    assert "int16 0" in call(s, path, NAME + ".Window", "Copy")

    def image():
        out = subprocess.run(["xclip", "-selection", "clipboard", "-t", "image/png", "-o"], env=s.env(),
                             capture_output=True, timeout=10)
        return out.stdout if out.returncode == 0 and out.stdout[:4] == b"\x89PNG" else None
    with Image.open(io.BytesIO(wait_until(image, 10, "the copied picture"))) as im:
        im.load()
        return im.convert("RGB")


def journey():
    require_tools("gdbus", "xclip", "qpdf")
    with Session(accessibility=True) as s:
        # The resolution set in the preferences' PDF pane; the import dialog is left on.
        s._keep_preference("ODPDFImportResolution", 144.0)
        wide, square = os.path.join(s.work, "wide.pdf"), os.path.join(s.work, "square.pdf")
        make_pdf(wide, (200, 100), (200, 30, 30))
        make_pdf(square, (100, 100), (30, 30, 200))
        damaged = os.path.join(s.work, "damaged.pdf")
        with open(wide, "rb") as f:
            whole = f.read()
        with open(damaged, "wb") as f:
            f.write(whole[: len(whole) // 3])

        app = s.launch()
        s.run(["gdbus", "wait", "--session", "--timeout", "60", NAME], timeout=90)

        first = opened_in_time(s, "SilentOpen", wide, window_paths(s))
        picture = copied_picture(s, first)
        assert picture.size == (400, 200), "SilentOpen at 144 dpi: %s" % (picture.size,)
        centre = picture.getpixel((200, 100))
        assert all(abs(a - b) <= 8 for a, b in zip(centre, (200, 30, 30))), "the page's red: %s" % (centre,)

        second = opened_in_time(s, "Open", square, window_paths(s))
        picture = copied_picture(s, second)
        assert picture.size == (200, 200), "Open at 144 dpi: %s" % (picture.size,)

        started = time.monotonic()
        answer = root(s, "SilentOpen", "['file://%s']" % damaged)
        assert time.monotonic() - started < 5 and "int16 0" not in answer, "the damaged PDF: %s" % answer
        assert "int16 0" in root(s, "GetMoveFolder", "1"), "a later call is answered"

        # A password-protected PDF (qpdf, AES-256) is answered with an error naming the
        # file, by every road, and no alert comes up for it.
        locked = os.path.join(s.work, "locked.pdf")
        s.run(["qpdf", "--encrypt", "secret", "secret", "256", "--", wide, locked], timeout=60)
        watch = ManagedWindows(s)
        for method in ("SilentOpen", "Open"):
            started = time.monotonic()
            answer = root(s, method, "['file://%s']" % locked)
            assert time.monotonic() - started < 5, "%s of locked.pdf answered after %.1f s" % (
                method, time.monotonic() - started)
            assert "int16 0" not in answer and "locked.pdf" in answer, "%s of locked.pdf: %s" % (method, answer)
        assert not watch.others(), "windows came up for the protected PDF: %s" % watch.others()
        assert "int16 0" in root(s, "GetMoveFolder", "1"), "a later call is answered"
        assert app.poll() is None, "the program ended with status %s" % app.returncode


if __name__ == "__main__":
    main(journey)
