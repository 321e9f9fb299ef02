"""The documents the program makes without reading a file hold nothing saved, so Close and
Quit ask first. Each made in the real program from one open photo (with the collage maker
switched on): a picture from the clipboard (File > New from Clipboard, a PNG xclip
offers), one changed and the change undone, the three dithered duplicates of Image > New
Image from Image, and a new collage (File > New Collage). For each: Close (Ctrl+W) asks,
Cancel keeps the window; Quit (Ctrl+Q in the photo's window) asks, Cancel keeps the
program and the window; Close again, answered Save, saves into the folder typed and the
window goes. The picture saved is what the window showed (its Select All, Copy as xclip
reads it; for the clipboard's picture, the PNG offered), by Pillow; the collage saved as
a package opens again to the canvas it showed. A question that does not come fails at
once, naming the document, when its window or the program is already gone. The rows name
their origins as the program's enumeration of them does."""

import io
import os
import re
import subprocess

import numpy as np

from collage_document_journey import differing, steady_canvas
from clipboard_exchange_journey import offer_png, picture, same_pixels
from journey import (OPTIONS_SHEETS, Session, _Answerer, main, quiet_since, require_tools, wait_steady, wait_until)

HERE = os.path.dirname(os.path.abspath(__file__))
ORIGINS_HEADER = os.path.join(HERE, "..", "..", "Controllers", "DocumentModel", "ODDocumentController.h")

# Each way of making a document this journey takes: its origin's name in the program, the
# menu path (or the keys) that makes it from the open photo, the title of the window it
# opens, and whether a change and its undo come before the questions.
ROWS = [
    ("clipboard", ("keys", "ctrl+alt+n"), r"^From Clipboard.* \(RGB\)\*?$", False),
    ("clipboard", ("keys", "ctrl+alt+n"), r"^From Clipboard.* \(RGB\)\*?$", True),
    ("floydSteinberg", ("menu", "Image", "New Image from Image", "Duplicate with Floyd-Steinberg Dithering"),
     r"^photo(\.png)? \(Floyd-Steinberg\) \(Grayscale\)\*?$", False),
    ("dither", ("menu", "Image", "New Image from Image", "Duplicate with Atkinson Dithering"),
     r"^photo(\.png)? \(Atkinson\) \(Grayscale\)\*?$", False),
    ("orderedDither", ("menu", "Image", "New Image from Image", "Ordered Dither", "4x4"),
     r"^photo(\.png)? \(Ordered-Dither\) \(Grayscale\)\*?$", False),
    ("newCollage", ("menu", "File", "New Collage"), r"^Untitled", False),
]


def origins():
    """The origins of the program's made documents, read from their enumeration."""
    with open(ORIGINS_HEADER) as f:
        text = f.read()
    body = re.search(r"enum class ODNewDocumentOrigin[^{]*\{(.*?)\};", text, re.S).group(1)
    return [m.group(1) for m in re.finditer(r"^\s*([A-Za-z]+)\s*(?:,|=|$)", body, re.M) if m.group(1) != "count"]


def window_copy(s, win):
    """The window's picture as another program reads it: Select All, Copy, then xclip's
    image/png decoded by Pillow. The clipboard is first taken by a text of the journey's
    own, so that the picture read is the one this copy put there."""
    from PIL import Image
    marker = s.spawn(["xclip", "-quiet", "-selection", "clipboard", "-t", "text/plain", "-i"], input=b"marker")
    wait_until(lambda: s.run(["xclip", "-o", "-selection", "clipboard", "-t", "text/plain"], check=False) == "marker",
               10, "the journey's text on the clipboard")
    s.key(win, "ctrl+a")
    s.key(win, "ctrl+c")

    def copied():
        r = subprocess.run(["xclip", "-o", "-selection", "clipboard", "-t", "image/png"], env=s.env(),
                           capture_output=True, timeout=30)
        return r.stdout if r.returncode == 0 and r.stdout[:4] == b"\x89PNG" else None
    data = wait_until(copied, 30, "the window's picture on the clipboard")
    marker.wait(timeout=30)
    with Image.open(io.BytesIO(data)) as im:
        return im.convert("RGB")


def asked(s, app, win, name, keys, gone_what, made=None):
    """Presses the keys in the window and waits for the save question about the made
    document's window (made: that window when it is not the one keyed); fails at once when
    that window (or the program) is already gone without one."""
    s.key(win, keys)
    win = made or win

    def doomed():
        if app.poll() is not None:
            return "the program ended (status %s) without asking about %s" % (app.returncode, name)
        if win not in s.windows("."):
            return "the window of %s %s without asking" % (name, gone_what)
        return None
    return s.wait_control(name="^Don't Save$", role="push button", doomed=doomed)


def answer(s, dont, label):
    """Presses the question's button named label (a sibling of its Don't Save)."""
    parent = dont.get_parent()
    buttons = [parent.get_child_at_index(i) for i in range(parent.get_child_count())]
    found = [b for b in buttons if b is not None and b.get_role_name() == "push button" and b.get_name() == label]
    assert found, "the save question has no %s" % label
    s.press(found[0])


def kept_after_cancel(s, app, win, name, dont):
    answer(s, dont, "Cancel")
    wait_until(lambda: s.control(name="^Don't Save$", role="push button") is None, 30, "the question to close",
               doomed=lambda: None if win in s.windows(".") else "the window of %s closed after Cancel" % name)
    assert app.poll() is None, "the program ended after Cancel (status %s)" % app.returncode
    assert win in s.windows("."), "the window of %s closed after Cancel" % name


def saved_through_question(s, app, win, name, path):
    """Close answered Save: the save panel takes the path; waits until the file is written
    and the window gone, answering the format's options sheet."""
    dont = asked(s, app, win, name, "ctrl+w", "closed")
    answer(s, dont, "Save")
    panel = s.wait_window("^Save As$")
    s.key(panel, "ctrl+a")
    s.type(panel, path)
    s.key(panel, "Return")
    answerer = _Answerer(s, os.path.basename(path), OPTIONS_SHEETS, set(s.windows(".")) - {panel})
    settled = []

    def done():
        answerer.answer(lambda title: title == "Save As")
        over = os.path.exists(path) and not s.windows("^Save As$") and win not in s.windows(".")
        return quiet_since(settled, over)
    wait_until(done, 60, "%s saved to %s and its window closed" % (name, os.path.basename(path)))


def journey():
    require_tools("xclip")
    from PIL import Image
    known = origins()
    unknown = sorted({row[0] for row in ROWS} - set(known))
    assert not unknown, "rows for origins the program does not have: %s (it has %s)" % (unknown, known)
    with Session(accessibility=True) as s:
        photo = os.path.join(s.work, "photo.png")
        picture(96, 64, (200, 120, 40)).save(photo)
        app = s.launch("-ODEnableCollageMaker", "YES", photo)
        source = s.wait_window(r"^photo\.png")
        offered = picture(80, 60, (30, 160, 90))

        for number, (origin, make, title, changed) in enumerate(ROWS):
            name = "%s%s" % (origin, " (changed, then undone)" if changed else "")
            if origin == "clipboard":
                offer_png(s, offered)
            before = set(s.windows(title))
            s.activate(source)
            if make[0] == "keys":
                s.key(source, make[1])
            else:
                s.menu(source, *make[1:])
            win = wait_until(lambda: sorted(set(s.windows(title)) - before), 60,
                             "the window of %s (/%s/)" % (name, title))[0]
            s.activate(win)
            collage = origin == "newCollage"
            if collage:
                shown = steady_canvas(s, win, "collage-%d.png" % number)
            if changed:
                # The change is seen on the screen: a copy would select all, a step of its own.
                look = lambda: np.asarray(Image.open(s.screenshot(os.path.join(s.dir, "look.png"), win)).convert("RGB"))
                plain = wait_steady(lambda: look().tobytes(), 30, "the window drawn")
                s.menu(win, "Adjust", "Invert")
                wait_until(lambda: look().tobytes() != plain, 30, "the picture of %s inverted on the screen" % name)
                s.key(win, "ctrl+z")
            if not collage:
                shown = window_copy(s, win)
                if origin == "clipboard":
                    assert same_pixels(shown, offered), "the window of %s does not show the clipboard's PNG" % name

            kept_after_cancel(s, app, win, name, asked(s, app, win, name, "ctrl+w", "closed"))
            # Quit is the program's, chosen in the photo's window (a collage's window has no Quit).
            kept_after_cancel(s, app, win, name, asked(s, app, source, name, "ctrl+q", "closed at Quit", win))

            if collage:
                package = os.path.join(s.work, "made-%d.odcollagepkg" % number)
                saved_through_question(s, app, win, name, package)
                assert os.path.isfile(os.path.join(package, "collage.data")), "the package holds %s" % (
                    os.listdir(package),)
                s.menu(source, "File", "Open\u2026")
                opener = s.wait_window("^Open$")
                s.key(opener, "ctrl+a")
                s.type(opener, package)
                s.key(opener, "Return")
                again = s.wait_window(r"^made-%d\.odcollagepkg" % number)
                s.activate(again)
                reopened = steady_canvas(s, again, "reopened-%d.png" % number)
                assert reopened.shape == shown.shape and differing(reopened, shown) < 50, \
                    "the saved collage opens to another canvas than the window showed"
                s.key(again, "ctrl+w")
                s.wait_no_window(r"^made-%d\.odcollagepkg" % number)
            else:
                path = os.path.join(s.work, "made-%d.png" % number)
                saved_through_question(s, app, win, name, path)
                with Image.open(path) as im:
                    assert same_pixels(im, shown), "the file saved of %s (%s) is not what its window showed (%s)" % (
                        name, im.size, shown.size)
        assert app.poll() is None, "the program ended during the journey"


if __name__ == "__main__":
    main(journey)
