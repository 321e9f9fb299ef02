"""One program per desktop session: with a browser open on one folder, a second
`ordalith -browser OTHER` ends at once and the browser on OTHER opens in the first
program (the window belongs to its pid); a second launch with a picture opens it there
too. A command-line conversion started meanwhile is a process of its own that does its
job and ends. The session bus is the journey's own."""

import os

from PIL import Image

from journey import Session, main, wait_until
import photos


def window_pid(s, window):
    out = s.run(["xprop", "-id", str(window), "_NET_WM_PID"], check=False)
    return int(out.split("=")[1]) if "=" in out else None


def journey():
    with Session(accessibility=True) as s:
        first_folder = os.path.join(s.work, "alpha")
        other = os.path.join(s.work, "bravo")
        for folder, colour in ((first_folder, (200, 40, 40)), (other, (40, 40, 200))):
            os.makedirs(folder)
            Image.new("RGB", (64, 48), colour).save(os.path.join(folder, "p.png"))
        picture = os.path.join(s.work, "single.png")
        Image.new("RGB", (80, 60), (30, 160, 30)).save(picture)

        app = s.launch("-browser", first_folder)
        browser = s.wait_window("^alpha$")
        assert window_pid(s, browser) == app.pid, (window_pid(s, browser), app.pid)

        second = s.launch("-browser", other)
        assert s.wait_exit(second, 30) == 0, "the second launch did not hand over and end"
        bravo = s.wait_window("^bravo$", 60)
        assert window_pid(s, bravo) == app.pid, "the browser opened in another process"
        assert app.poll() is None

        # A file given to a later launch opens in the first program as well.
        third = s.launch(picture)
        assert s.wait_exit(third, 30) == 0
        opened = s.wait_window(r"^single\.png", 60)
        assert window_pid(s, opened) == app.pid

        # The command line's jobs stay processes of their own.
        out = os.path.join(s.work, "out")
        os.makedirs(out)
        target = os.path.join(out, "copy.png")
        job = s.launch("-convert", os.path.join(first_folder, "p.png"), "-format", "PNG", "-to", target)
        assert s.wait_exit(job, 60) == 0
        wait_until(lambda: os.path.exists(target), 10, "the converted file")
        assert Image.open(target).size == (64, 48)
        assert app.poll() is None

        photos.quit_program(s, bravo, app)


if __name__ == "__main__":
    main(journey)
