"""ordalith -slideshow of three pictures, moved on by hand. With auto-hide on (the
default) the top toolbar is not on the screen until the pointer reaches the screen's top
edge; it then sits centred inside that edge, its Next button steps to the second
picture, and it goes once the pointer leaves it. With "ODSlideShowAutohideToolbar" off it
is there from the first slide and stays when the pointer leaves it; its End button ends
the show."""

import os

from journey import Session, full_size, main, wait_until

TOOLBAR = "^Slide Show Toolbar$"


def journey():
    import numpy as np
    from PIL import Image
    w, h = (640, 480) if full_size() else (320, 240)
    colours = [(200, 40, 60), (30, 200, 90), (40, 60, 220)]
    with Session(accessibility=True) as s:
        folder = os.path.join(s.work, "show")
        os.makedirs(folder)
        for i, colour in enumerate(colours):
            Image.new("RGB", (w, h), colour).save(os.path.join(folder, "img%02d.png" % (i + 1)))
        x0, y0 = (s.width - w) // 2, (s.height - h) // 2

        def showing():
            with Image.open(s.screenshot(os.path.join(s.dir, "screen.png"))) as im:
                px = np.asarray(im.convert("RGB")).astype(int)[y0 + h // 2 - 20:y0 + h // 2 + 20,
                                                               x0 + w // 2 - 20:x0 + w // 2 + 20]
            for i, colour in enumerate(colours):
                if np.abs(px - np.array(colour)).max() <= 2:
                    return i
            return None

        def ended():
            """Why no wait on the show can succeed: its program ended (a show the command
            line asked for is the program's whole run), with its status."""
            app = s.apps[-1]
            return app.poll() is not None and "the show's program ended with status %d" % app.returncode

        def launch(*extra):
            s.launch("-slideshow", folder, "-ODSlideShowEnhanceWithVelcronDontShow", "YES",
                     "-ODSlideShowChangePictureMode", "1", "-ODSlideShowTransitionSpeed", "5",
                     "-ODSlideShowSlideDuration", "30", *extra)
            show = wait_until(lambda: s.windows("^Slide Show$"), 60, "the show's window", doomed=ended)[0]
            wait_until(lambda: showing() == 0, 60, "the first slide on the screen", interval=0.2, doomed=ended)
            return show

        def shown_toolbar():
            return wait_until(lambda: s.windows(TOOLBAR), 30, "the toolbar's window", doomed=ended)[0]

        def toolbar_button(name):
            return s.wait_control(TOOLBAR, name=name, role="push button", doomed=ended)

        def pointer(x, y):
            s.run(["xdotool", "mousemove", "--sync", str(x), str(y)])

        def inside_top_edge(bar):
            x, y, bw, bh = s.geometry(bar)
            return y == 0 and abs(x + bw / 2 - s.width / 2) <= 1

        show = launch()
        pointer(s.width // 2, s.height // 2)
        pointer(s.width // 2 + 5, s.height // 2 + 5)
        assert not s.windows(TOOLBAR), "the toolbar shows before the pointer reached the top edge"
        # The pointer at the top edge brings it; it moves in over a quarter second.
        pointer(s.width // 2 - 300, 0)
        bar = shown_toolbar()
        wait_until(lambda: inside_top_edge(bar), 30, "the toolbar inside the top edge", interval=0.1, doomed=ended)
        s.press(toolbar_button("Next"))
        wait_until(lambda: showing() == 1, 60, "the second slide after the toolbar's Next", interval=0.2,
                   doomed=ended)
        # Leaving it (for the slide below) sends it away.
        pointer(s.width // 2, s.height // 2)
        s.wait_no_window(TOOLBAR)
        assert showing() == 1, "leaving the toolbar stepped the show"
        # Its end ends the program: the next launch starts once it has gone, so that it is
        # a show of its own and not a request handed to a program on its way out.
        s.key(show, "Escape")
        s.wait_no_window("^Slide Show$")
        assert s.wait_exit(s.apps[-1]) == 0, "the show's program did not end cleanly with the show"

        show = launch("-ODSlideShowAutohideToolbar", "NO")
        bar = shown_toolbar()
        wait_until(lambda: inside_top_edge(bar), 30, "the toolbar inside the top edge at once", interval=0.1,
                   doomed=ended)
        x, y, bw, bh = s.geometry(bar)
        pointer(x + bw // 2, y + bh // 2)
        pointer(s.width // 2, s.height // 2)
        s.press(toolbar_button("Pause"))
        toolbar_button("Play")
        assert s.windows(TOOLBAR) and inside_top_edge(bar), "the toolbar went without auto-hide"
        s.press(toolbar_button("End"))
        s.wait_no_window("^Slide Show$")
        assert s.wait_exit(s.apps[-1]) == 0, "the show's program did not end cleanly with the show"


if __name__ == "__main__":
    main(journey)
