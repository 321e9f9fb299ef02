"""A file handed over while a dialog is up is opened when the dialog closes: the first
start greets with First Steps; the file manager's Services call OpenInOrdalith (gdbus)
meanwhile opens nothing behind it, and once First Steps is closed (Escape) the picture's
window opens (xdotool sees its title)."""
import os
import subprocess
import time

from PIL import Image

from journey import Session, main, require_tools

NAME = "com.quenbright.ordalith9"


def journey():
    require_tools("gdbus")
    with Session(accessibility=True, first_steps=True) as s:
        picture = os.path.join(s.work, "handed.png")
        Image.new("RGB", (120, 80), (20, 140, 60)).save(picture)
        app = s.launch()
        greeting = s.wait_window("^First Steps$", timeout=60)
        s.run(["gdbus", "wait", "--session", "--timeout", "60", NAME], timeout=90)
        out = subprocess.run(["gdbus", "call", "--session", "--dest", NAME, "--object-path", "/com/quenbright/ordalith9",
                              "--method", NAME + ".Services.OpenInOrdalith", "['file://%s']" % picture],
                             env=s.env(), capture_output=True, text=True, timeout=30)
        assert out.returncode == 0, out.stderr
        until = time.monotonic() + 1.5
        while time.monotonic() < until:
            assert not s.windows(r"^handed\.png"), "a window opened behind the dialog"
            time.sleep(0.1)
        s.key(greeting, "Escape")
        s.wait_no_window("^First Steps$")
        s.wait_window(r"^handed\.png", timeout=30)
        assert app.poll() is None, "the program ended with status %s" % app.returncode


if __name__ == "__main__":
    main(journey)
