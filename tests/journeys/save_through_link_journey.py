"""The window's Save, through a link and on an unchanged picture.

A photo opened through a symbolic link (link.jpg -> pictures/real.jpg) is first saved
unchanged with Ctrl+S: nothing is written (sha256 of the file, as it was; no JPEG options
asked), as the clean title promised. Then inverted (Adjust > Invert) and saved with
Ctrl+S: the save writes through the link into the file it names (Pillow reads the
inverted colour there), and the link stays a link to the same file (os.readlink)."""

import os
import time

from PIL import Image

from journey import ManagedWindows, Session, main, sha256, wait_saved, wait_until

RED = (200, 30, 30)


def journey():
    with Session(accessibility=True) as s:
        folder = os.path.join(s.work, "pictures")
        os.makedirs(folder)
        real = os.path.join(folder, "real.jpg")
        Image.new("RGB", (64, 48), RED).save(real, quality=95)
        link = os.path.join(s.work, "link.jpg")
        os.symlink(os.path.join("pictures", "real.jpg"), link)
        kept = sha256(real)

        def still_a_link():
            if not os.path.islink(link):
                return "the save replaced the link with a file"
            if os.readlink(link) != os.path.join("pictures", "real.jpg"):
                return "the link now names %s" % os.readlink(link)
            return None

        s.launch(link)
        win = s.wait_window(r"^(link|real)\.jpg")
        # Unchanged: Ctrl+S writes nothing and asks nothing. The invert after it is the
        # next key the window takes, so once its mark shows the save's key was served.
        watch = ManagedWindows(s)
        s.key(win, "ctrl+s")

        def wrote_or_asked():
            if sha256(real) != kept:
                return "Save on the unchanged picture wrote the file again"
            shown = [title for _, title in watch.others(win) if title]
            return "Save on the unchanged picture showed %s" % shown if shown else None
        pressed = time.monotonic()
        wait_until(lambda: time.monotonic() - pressed > 2, 5, "two quiet seconds after Ctrl+S", doomed=wrote_or_asked)
        s.menu(win, "Adjust", "Invert")
        s.wait_title(win, r"^(link|real)\.jpg\b.*\*$")
        assert sha256(real) == kept, "Save on the unchanged picture wrote the file again"
        shown = watch.others(win)
        assert not shown, "Save on the unchanged picture showed %s" % shown
        assert still_a_link() is None, still_a_link()

        before = os.stat(link).st_mtime_ns
        s.key(win, "ctrl+s")
        # Watched through the link (stat follows it): the file it names is written, and a
        # save that put a file in the link's place shows there too and fails at once.
        def linked():
            why = still_a_link()
            if why:
                raise AssertionError(why)
            return True
        wait_saved(s, win, link, before, also=linked)
        assert still_a_link() is None, still_a_link()
        with Image.open(real) as im:
            pixel = im.convert("RGB").getpixel((30, 20))
        assert all(abs(a - (255 - b)) <= 6 for a, b in zip(pixel, RED)), \
            "the file behind the link holds %s, not the inverted red" % (pixel,)
        s.wait_title(win, r"^(link|real)\.jpg\b[^*]*$")


if __name__ == "__main__":
    main(journey)
