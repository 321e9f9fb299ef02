"""The JPEG options shown at Save write what they show: a JPEG of quality 90 is opened,
given a caption in File Info and saved with Ctrl+S; the options open with the source's
quality ("Use Quality of Source" is on by default) and their OK writes the file at that
quality, as ImageMagick estimates it, not at the quality stored before. With "Show Options
Before Saving" unticked there, a second picture's Ctrl+S shows no options and writes a
JPEG of quality 63 at 63 as well."""

import os
import subprocess

from journey import Session, is_checked, main, require_tools, sha256, wait_until


def quality(path):
    return subprocess.run(["identify", "-format", "%Q", path], capture_output=True, text=True,
                          check=True).stdout.strip()


def journey():
    require_tools("identify")
    with Session(accessibility=True) as s:
        from PIL import Image
        picture = os.path.join(s.work, "quay.jpg")
        im = Image.new("RGB", (300, 200))
        im.putdata([((x * 255) // 300, (y * 255) // 200, 90) for y in range(200) for x in range(300)])
        im.save(picture, quality=90)
        assert quality(picture) == "90", quality(picture)
        before = sha256(picture)

        s.launch(picture)
        win = s.wait_window(r"^quay\.jpg")
        s.activate(win)
        # Image > File Info...: a caption makes the document one to save.
        s.menu(win, "Image", "File Info…")
        dialog = s.wait_window("^File Info$")
        s.activate(dialog)
        s.press(s.wait_control("^File Info$", name="Caption:", role="text"), keys_follow=True)
        s.type(None, "Quay")
        s.key(None, "Return")
        s.wait_no_window("^File Info$")
        s.key(win, "ctrl+s")
        options = s.wait_window("JPEG")
        s.screenshot(os.path.join(s.dir, "options.png"), options)
        # The options are told not to show before saving from now on.
        ask = s.wait_control(options, name="^Show Options Before Saving$", role="check box")
        s.press(ask)
        wait_until(lambda: not is_checked(ask), 10, "Show Options Before Saving unticked")
        s.key(options, "Return")
        wait_until(lambda: os.path.exists(picture) and sha256(picture) != before, 60, "the saved file")
        wait_until(lambda: quality(picture) == "90", 10, "the source's quality in the saved file (%s)"
                   % quality(picture))

        # Without the options, Ctrl+S writes at the source's quality too (an unusual 63,
        # which no stored default holds), and no options window comes.
        second = os.path.join(s.work, "harbour.jpg")
        im = Image.new("RGB", (300, 200))
        im.putdata([((x * 255) // 300, 90, (y * 255) // 200) for y in range(200) for x in range(300)])
        im.save(second, quality=63)
        assert quality(second) == "63", quality(second)
        before = sha256(second)
        s.launch(second)
        win = s.wait_window(r"^harbour\.jpg")
        s.activate(win)
        s.menu(win, "Image", "File Info…")
        dialog = s.wait_window("^File Info$")
        s.activate(dialog)
        s.press(s.wait_control("^File Info$", name="Caption:", role="text"), keys_follow=True)
        s.type(None, "Harbour")
        s.key(None, "Return")
        s.wait_no_window("^File Info$")
        s.key(win, "ctrl+s")
        wait_until(lambda: sha256(second) != before, 60, "the second picture saved", interval=0.1)
        assert not s.windows("JPEG"), "the JPEG options were shown though they are set not to be"
        wait_until(lambda: quality(second) == "63", 10, lambda: "the source's quality 63 in the file saved "
                   "without the options (it is %s)" % quality(second))


if __name__ == "__main__":
    main(journey)
