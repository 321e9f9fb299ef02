"""Edit > Copy To… over a folder's photo, a named pipe, a socket and a link that leads
nowhere, from the real browser: the photo arrives byte for byte and the link as a link,
the pipe and the socket are not copied, and one notice at the end names each of those two
with its kind; no alert asks on the way."""

import os
import socket

import photos
from journey import Session, fill_copy_to_panel, main, sha256, wait_until

REFUSED = {"pipe.jpg": "it is a named pipe, not a file", "socket.jpg": "it is a socket, not a file"}


def journey():
    with Session(accessibility=True) as s:
        folder = os.path.join(s.work, "odd")
        os.makedirs(folder)
        photos.marked_picture(320, 240, 1).save(os.path.join(folder, "photo.jpg"), quality=90)
        os.mkfifo(os.path.join(folder, "pipe.jpg"))
        held = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        held.bind(os.path.join(folder, "socket.jpg"))
        os.symlink(os.path.join(folder, "gone.jpg"), os.path.join(folder, "dangling.jpg"))
        target = os.path.join(s.work, "target")
        os.makedirs(target)

        app = s.launch("-browser", folder)
        browser = s.wait_front_window("^odd$", min_width=600)
        s.menu(browser, "Edit", "Select All")
        s.menu(browser, "Edit", "Copy To\u2026")
        fill_copy_to_panel(s, target)

        def gone():
            return "the program ended" if app.poll() is not None else None

        def notices():
            """The texts shown that name items not copied."""
            return [c.get_name() for c in s.controls(None, role="label") if "was not copied" in (c.get_name() or "")]
        found = wait_until(notices, 120, lambda: "the notice of the items not copied (windows: %s)" % [
            (s.title(w), s.window_type(w)) for w in s.app_windows()], doomed=gone)
        assert len(found) == 1, "more than one notice: %s" % found
        text = found[0]
        for name, reason in REFUSED.items():
            sentence = "The file %s was not copied: %s." % (name, reason)
            assert sentence in text, "%r is not in: %s" % (sentence, text)
        for name in ("photo.jpg", "dangling.jpg"):
            assert name not in text, text
        dialogs = [w for w in s.app_windows() if "DIALOG" in s.window_type(w)]
        assert len(dialogs) == 1, "dialogs: %s" % [s.title(w) for w in dialogs]
        assert sha256(os.path.join(target, "photo.jpg")) == sha256(os.path.join(folder, "photo.jpg"))
        assert os.path.islink(os.path.join(target, "dangling.jpg")), "the link was not copied as a link"
        assert sorted(os.listdir(target)) == ["dangling.jpg", "photo.jpg"], os.listdir(target)
        s.key(dialogs[0], "Return")
        wait_until(lambda: dialogs[0] not in s.app_windows(), 20, "the notice closed", doomed=gone)
        held.close()
        photos.quit_program(s, browser, app)


if __name__ == "__main__":
    main(journey)
