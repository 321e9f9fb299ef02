"""Pictures to and from other programs through the clipboard: a PNG another program
offers (xclip, as browsers and screenshot tools offer image/png only) becomes a new image
(File > New from Clipboard, Ctrl+Alt+N) and pastes into an open one (Ctrl+V); what Ctrl+A,
Ctrl+C copies is offered as image/png, which another program decodes to the same pixels."""

import io
import os

from journey import Session, full_size, idle_before, main, require_tools, wait_until


def same_pixels(a, b):
    return a.size == b.size and a.convert("RGB").tobytes() == b.convert("RGB").tobytes()


def picture(width, height, colour):
    from PIL import Image
    im = Image.new("RGB", (width, height), colour)
    im.paste((0, 0, 255), (0, 0, max(2, width // 10), max(2, height // 10)))  # the marked corner
    for x in range(0, width, 7):  # a pattern that any shift or scaling breaks
        im.putpixel((x, height // 2), (x % 256, 255 - x % 256, 40))
    return im


def offer_png(s, image):
    """Puts the picture on the clipboard as another program does: image/png only."""
    data = io.BytesIO()
    image.save(data, "PNG")
    server = s.spawn(["xclip", "-quiet", "-selection", "clipboard", "-t", "image/png", "-i"], input=data.getvalue())
    wait_until(lambda: "image/png" in s.run(["xclip", "-o", "-selection", "clipboard", "-t", "TARGETS"], check=False),
               10, "the clipboard to offer image/png")
    return server


def save_as(s, win, path):
    s.key(win, "ctrl+shift+s")
    panel = s.wait_window("^Save As$")
    s.key(panel, "ctrl+a")
    s.type(panel, os.path.basename(path))
    s.key(panel, "Return")
    def saved():
        return os.path.exists(path) and not s.windows("^Save As$")
    wait_until(saved, 60, "%s to be saved" % path, doomed=idle_before(s, saved, "%s saved" % path))


def journey():
    require_tools("xclip")
    from PIL import Image
    width, height = (1600, 1200) if full_size() else (120, 90)
    with Session() as s:
        # An open picture of the same size: a paste covers it exactly.
        target = os.path.join(s.work, "target.png")
        Image.new("RGB", (width, height), (255, 255, 255)).save(target)
        s.launch(target)
        win = s.wait_window("target.png")

        offered = picture(width, height, (30, 160, 90))
        offer_png(s, offered)
        # A new image of the clipboard's picture.
        s.key(win, "ctrl+alt+n")
        new = s.wait_window("From Clipboard")
        saved = os.path.join(s.work, "from-clipboard.png")
        save_as(s, new, saved)
        with Image.open(saved) as im:
            assert same_pixels(im, offered), "the new image differs from the clipboard's picture"

        # Pasted into the open picture, which is saved with it.
        s.key(win, "ctrl+v")
        pasted = os.path.join(s.work, "pasted.png")
        save_as(s, win, pasted)
        with Image.open(pasted) as im:
            assert same_pixels(im, offered), "the pasted picture differs from the clipboard's picture"

        # Copied from the program: another program reads image/png, with the same pixels.
        s.key(win, "ctrl+a")
        s.key(win, "ctrl+c")
        wait_until(lambda: "image/png" in s.run(["xclip", "-o", "-selection", "clipboard", "-t", "TARGETS"],
                                                check=False) and
                   "image/tiff" in s.run(["xclip", "-o", "-selection", "clipboard", "-t", "TARGETS"], check=False),
                   20, "the program's copy on the clipboard")
        # The targets are the names Linux programs ask for, never a Mac type name.
        targets = s.run(["xclip", "-o", "-selection", "clipboard", "-t", "TARGETS"], check=False).split()
        mac = [t for t in targets if t.startswith(("public.", "com.apple."))]
        assert not mac, "the clipboard offers Mac type names: %s" % mac
        r = __import__("subprocess").run(["xclip", "-o", "-selection", "clipboard", "-t", "image/png"],
                                         env=s.env(), capture_output=True, timeout=60)
        assert r.returncode == 0 and r.stdout, "no image/png on the clipboard"
        with Image.open(io.BytesIO(r.stdout)) as im:
            assert same_pixels(im, offered), "the copied PNG differs: %s" % (im.size,)


if __name__ == "__main__":
    main(journey)
