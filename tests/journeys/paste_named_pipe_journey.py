"""A file list on the clipboard (text/uri-list, as a file manager's Copy offers it) that
names a named pipe under a picture's name: Ctrl+V in an open image window reads no byte of
it and the program goes on answering. Within seconds of the paste the main thread waits in
no pipe's open (/proc's wchan of the program's first thread) and a script's call over
the session bus (gdbus) is answered."""

import os
import subprocess
import time
import urllib.parse

from journey import Session, main, require_tools, wait_until

NAME = "com.quenbright.ordalith9"
ROOT = "/com/quenbright/ordalith9"


def waits_in_a_pipe(pid):
    try:
        with open("/proc/%d/task/%d/wchan" % (pid, pid)) as f:
            where = f.read()
    except OSError:
        return False
    return "fifo" in where or "partner" in where


def journey():
    require_tools("xclip", "gdbus")
    from PIL import Image

    with Session(accessibility=True) as s:
        target = os.path.join(s.work, "target.png")
        Image.new("RGB", (60, 40), (250, 250, 250)).save(target)
        app = s.launch(target)
        win = s.wait_window("target.png")

        pipe = os.path.join(s.work, "download.png")
        os.mkfifo(pipe)
        listed = "file://" + urllib.parse.quote(pipe) + "\r\n"
        s.spawn(["xclip", "-quiet", "-selection", "clipboard", "-t", "text/uri-list", "-i"], input=listed.encode())
        wait_until(lambda: "text/uri-list" in s.run(["xclip", "-o", "-selection", "clipboard", "-t", "TARGETS"],
                                                    check=False), 10, "the clipboard to offer the file list")
        s.key(win, "ctrl+v")
        time.sleep(3)
        try:
            assert not waits_in_a_pipe(app.pid), "the main thread waits in the pipe's open"
            call = subprocess.run(["gdbus", "call", "--session", "--dest", NAME, "--object-path", ROOT, "--timeout",
                                   "10", "--method", NAME + ".Windows"], env=s.env(), capture_output=True, text=True,
                                  timeout=30)
            assert call.returncode == 0, "a script's call was not answered: %s" % call.stderr
        finally:
            # A writer that comes and goes ends any open that waits, so the session can end.
            try:
                os.close(os.open(pipe, os.O_WRONLY | os.O_NONBLOCK))
            except OSError:
                pass
        assert app.poll() is None, "the program ended"


if __name__ == "__main__":
    main(journey)
