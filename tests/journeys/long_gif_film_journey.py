"""A GIF of 4,097 small frames, one more than a film holds: the window opens the film
with its first frames and says that it was shortened to 4,096 of 4,097 frames (the
alert's text, read on the accessibility bus); once the notice is confirmed the window
shows the first frame."""

import os
import re

from PIL import Image

from journey import Session, main, wait_until

COUNT = 4097
WIDTH, HEIGHT = 32, 24
FIRST = (200, 30, 30)
NOTICE = 'The film of file "long.gif" was shortened to 4096 of 4097 frames: the frames beyond do not fit into one film.'


def journey():
    with Session(accessibility=True) as s:
        film = os.path.join(s.work, "long.gif")
        # Two colours by turns, so that no frame repeats the one before.
        frames = []
        for i in range(COUNT):
            frame = Image.new("P", (WIDTH, HEIGHT), i % 2)
            frame.putpalette(list(FIRST) + [30, 30, 200] + [0] * 762)
            frames.append(frame)
        frames[0].save(film, save_all=True, append_images=frames[1:], duration=20, loop=0, optimize=False,
                       disposal=1)
        with Image.open(film) as im:
            assert im.n_frames == COUNT, im.n_frames

        app = s.launch(film)
        s.wait_control(name=re.escape(NOTICE), timeout=120)
        assert app.poll() is None, "the program ended (status %s)" % app.returncode

        # The notice is confirmed (each window of the program but the picture's is).
        def notice_closed():
            if s.control(name=re.escape(NOTICE)) is None:
                return True
            for alert in s.app_windows():
                if not re.match(r"^long\.gif", s.title(alert)):
                    s.key(alert, "Return")
            return False
        wait_until(notice_closed, 60, "the notice to close", interval=1.0)
        win = s.wait_window(r"^long\.gif", 60)
        assert app.poll() is None, "the program ended (status %s)" % app.returncode

        # The window shows the film's first frame: its colour fills a part of the window.
        def shows_first_frame():
            seen = Image.open(s.screenshot(os.path.join(s.dir, "window.png"), win)).convert("RGB")
            colours = seen.getcolors(seen.width * seen.height) or []
            return any(c == FIRST and n >= WIDTH * HEIGHT // 2 for n, c in colours)
        wait_until(shows_first_frame, 60, "the first frame in the window", interval=0.5)
        assert app.poll() is None, "the program ended (status %s)" % app.returncode


main(journey)
