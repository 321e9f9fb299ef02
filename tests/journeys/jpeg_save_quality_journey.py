"""The JPEG options shown at Save write what they show: a JPEG of quality 90 is opened,
flipped (Image > Flip Horizontal, a change of its pixels) and saved with Ctrl+S; the options open with the source's
quality ("Use Quality of Source" is on by default) and their OK writes the file at that
quality, as ImageMagick estimates it, not at the quality stored before. With "Show Options
Before Saving" unticked there, a second picture's Ctrl+S shows no options and writes a
JPEG of quality 63 at 63 as well."""

import os
import re
import subprocess

from journey import Session, idle_before, idle_doom, is_checked, main, require_tools, sha256, wait_until


def quality(path):
    return subprocess.run(["identify", "-format", "%Q", path], capture_output=True, text=True,
                          check=True).stdout.strip()


def make_jpeg(path, q, channels):
    """A 300 x 200 gradient JPEG of quality q (ImageMagick reads the quality back)."""
    from PIL import Image
    im = Image.new("RGB", (300, 200))
    im.putdata([channels((x * 255) // 300, (y * 255) // 200) for y in range(200) for x in range(300)])
    im.save(path, quality=q)
    assert quality(path) == str(q), quality(path)
    return sha256(path)


def open_and_flip(s, path):
    """Opens the picture and flips it (Image > Flip Horizontal), which makes it a picture
    to encode again; answers its window."""
    s.launch(path)
    name = os.path.basename(path)
    win = s.wait_window("^" + re.escape(name))
    s.activate(win)
    s.menu(win, "Image", "Flip Horizontal")
    wait_until(lambda: s.title(win).endswith("*"), 10, "the flipped picture marked edited")
    return win


def journey():
    require_tools("identify")
    with Session(accessibility=True) as s:
        picture = os.path.join(s.work, "quay.jpg")
        before = make_jpeg(picture, 90, lambda x, y: (x, y, 90))
        win = open_and_flip(s, picture)
        s.key(win, "ctrl+s")
        options = s.wait_window("JPEG")
        s.screenshot(os.path.join(s.dir, "options.png"), options)
        # The options are told not to show before saving from now on.
        ask = s.wait_control(options, name="^Show Options Before Saving$", role="check box")
        s.press(ask)
        wait_until(lambda: not is_checked(ask), 10, "Show Options Before Saving unticked")
        s.key(options, "Return")
        written = lambda: os.path.exists(picture) and sha256(picture) != before  # noqa: E731
        wait_until(written, 60, "the saved file", doomed=idle_doom(
            lambda: not written(), lambda: "the program is idle with the picture as it was (its windows: %s)" % (
                [s.title(w) for w in s.app_windows()],), looks=3))
        wait_until(lambda: quality(picture) == "90", 10, "the source's quality in the saved file (%s)"
                   % quality(picture))

        # Without the options, Ctrl+S writes at the source's quality too (an unusual 63,
        # which no stored default holds), and no options window comes.
        second = os.path.join(s.work, "harbour.jpg")
        before = make_jpeg(second, 63, lambda x, y: (x, 90, y))
        win = open_and_flip(s, second)
        s.key(win, "ctrl+s")
        wait_until(lambda: sha256(second) != before, 60, "the second picture saved", interval=0.1,
                   doomed=idle_before(s, lambda: sha256(second) != before, "the second picture saved"))
        assert not s.windows("JPEG"), "the JPEG options were shown though they are set not to be"
        wait_until(lambda: quality(second) == "63", 10, lambda: "the source's quality 63 in the file saved "
                   "without the options (it is %s)" % quality(second))


if __name__ == "__main__":
    main(journey)
