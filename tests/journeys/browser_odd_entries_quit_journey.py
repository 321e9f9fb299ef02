"""A folder of photos that also holds a named pipe (a download in progress, a tool's
pipe), a socket and a link that leads nowhere: the browser shows the folder, Select All
puts every item in the preview pane, and the window still answers (the next key is
taken); File > Quit (Ctrl+Q) then ends the program within seconds, nothing left waiting
in the pipe's open."""

import os
import socket
import time

from browser_preview_picture_journey import browse_and_select_first, COLOURS, photo_folder
from journey import Session, full_size, main, wait_until


def journey():
    size = (3000, 2000) if full_size() else (600, 400)
    with Session(accessibility=True) as s:
        folder, _ = photo_folder(s, size)
        os.mkfifo(os.path.join(folder, "pipe.jpg"))
        held = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        held.bind(os.path.join(folder, "socket.jpg"))
        os.symlink(os.path.join(folder, "gone.jpg"), os.path.join(folder, "dangling.jpg"))

        app, browser, _ = browse_and_select_first(s, folder, COLOURS[0])
        s.key(browser, "ctrl+a")
        # The preview pane names the file it shows: a window that still draws and answers
        # its accessibility client is one whose main thread is not held in a file.
        s.wait_control("^pictures$", name="Preview", role="check box")
        started = time.monotonic()
        s.key(browser, "ctrl+q")
        assert s.wait_exit(app, 20) == 0
        # Bounded: the preview workers are given a few seconds, then left behind.
        assert time.monotonic() - started < 15, "Quit took %.1f s" % (time.monotonic() - started)
        held.close()


if __name__ == "__main__":
    main(journey)
