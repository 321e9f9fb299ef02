"""A filter module that works until it is told to stop (the test module "Wait for Stop",
which asks the host's abort test again and again for up to a minute): while it runs the
program answers the accessibility bus within a second each time, its input held back by
the run's progress sheet; Escape there answers the module's abort test, the module stops within a second, and the picture is as it was: no edited mark in
the title, and saved as PNG it holds the source's pixels (Pillow). Then a module that
never calls back ("Never Answer", which asks the host nothing until it is let go): the
window still answers the bus, the run's progress sheet comes with a Cancel button, the
sheet goes within seconds of Cancel though the module works on, the user is told, and
the picture is still the source's. The run started on unsaved changes (the picture
inverted twice), so the note names the picture itself, not the copy kept of it. Then
a Quit answered Don't Save ends the program cleanly, and the next start neither sets
the module aside nor offers the copy back: Don't Save let it go."""

import os
import time

import numpy as np
from journey import Session, main, save_as, wait_until
from plugin_host_journey import install_fixtures


def assert_saved_as_source(s, win, source, name, run):
    """The window's picture, saved, is the source's pixels."""
    from PIL import Image
    with Image.open(save_as(s, win, name)) as saved, Image.open(source) as original:
        differing = int(np.abs(np.asarray(saved.convert("RGB")).astype(int) -
                               np.asarray(original.convert("RGB")).astype(int)).max())
    assert differing == 0, "%s changed the picture (by up to %d levels)" % (run, differing)


def cancel_unanswering_run(s, win, title):
    """A run whose module never calls back: while its progress sheet shows, the window
    answers the bus; Cancel in the sheet. Answers the seconds the sheet stayed after Cancel
    and the note that the plug-in did not stop (its OK pressed)."""
    sheet = s.wait_window(r"^%s$" % title, 10)
    started = time.monotonic()
    frame = s.control(win, role="frame") or s.control(win)
    took = time.monotonic() - started
    assert frame is not None and took < 1.0, "the window did not answer the bus during the run (%.2f s)" % took
    cancel = s.wait_control(sheet, name="Cancel", role="push button", timeout=10)
    pressed = time.monotonic()
    s.press(cancel)
    s.wait_no_window(r"^%s$" % title, 5)
    stayed = time.monotonic() - pressed
    note = wait_until(lambda: [c for c in s.controls(None, role="label")
                               if "did not stop when asked" in (c.get_name() or "")], 10,
                      "the note that the plug-in did not stop")
    said = note[0].get_name()
    s.press(s.wait_control(None, name="OK", role="push button", timeout=10))
    return stayed, said


def journey():
    from PIL import Image
    with Session(accessibility=True) as s:
        install_fixtures(s.env()["XDG_DATA_HOME"])
        source = os.path.join(s.work, "photo.png")
        y, x = np.mgrid[0:240, 0:320]
        Image.fromarray(np.stack([x % 256, y % 256, (x + y) % 256], axis=-1).astype(np.uint8)).save(source)
        # The module writes how it ended; a key sent after that reaches the window again.
        ended = os.path.join(s.work, "ended.txt")
        os.environ["OD_WAITER_MARK"] = ended
        s.launch(source)
        win = s.wait_window(r"^photo\.png")
        s.menu(win, "Effects", "Plug-ins", "Ordalith Tests", "Wait for Stop")
        # The module runs on: the window still answers the bus.
        for _ in range(3):
            started = time.monotonic()
            frame = s.control(win, role="frame") or s.control(win)
            took = time.monotonic() - started
            assert frame is not None, "the window is gone from the bus during the run"
            assert took < 1.0, "an accessibility query took %.2f s during the run" % took
            time.sleep(0.3)
        assert not os.path.exists(ended), "the module ended before Escape"
        # Escape in the run's progress sheet, which holds the windows' input meanwhile.
        sheet = s.wait_window(r"^Wait for Stop$", 10)
        started = time.monotonic()
        s.key(sheet, "Escape")

        def how():
            try:
                with open(ended) as f:
                    return f.read()
            except FileNotFoundError:
                return None
        wait_until(lambda: how() is not None, 5, lambda: "the module to stop after Escape (it says %r)" % how())
        took = time.monotonic() - started
        assert how() == "stopped", "the module %s instead of stopping" % how()
        assert took < 1.5, "the module took %.2f s to stop after Escape" % took
        assert "*" not in s.title(win), "the stopped run marked the picture edited: %r" % s.title(win)
        assert_saved_as_source(s, win, source, "kept.png", "the stopped run")

        # Twice inverted: unsaved changes, the source's pixels.
        s.menu(win, "Adjust", "Invert")
        s.menu(win, "Adjust", "Invert")
        s.menu(win, "Effects", "Plug-ins", "Ordalith Tests", "Never Answer")
        took, said = cancel_unanswering_run(s, win, "Never Answer")
        assert took < 3.0, "the sheet stayed %.2f s after Cancel" % took
        assert "Never Answer" in said, said
        assert "\u201Ckept.png\u201D" in said and ".tiff" not in said, "the note does not name the picture: " + said
        assert_saved_as_source(s, win, source, "left.png", "the abandoned run")

        # The module works on; the Quit's question is answered Don't Save.
        s.menu(win, "Adjust", "Invert")
        app = s.apps[-1]
        s.key(win, "ctrl+q")
        s.wait_control(name=r"(?s)Do you want to save the changes.*", role="label", timeout=20)
        s.press(s.wait_control(name="^Don't Save$", role="push button"))
        assert s.wait_exit(app, 20) == 0, "the program did not end cleanly after Don't Save"
        state = os.path.join(s.env()["XDG_STATE_HOME"], "Ordalith", "Unsaved Pictures")
        left = [n for n in os.listdir(state) if not n.startswith(".")] if os.path.isdir(state) else []
        assert not left, "Don't Save left copies to offer back: %r" % left
        s.launch()
        time.sleep(3)
        assert not s.windows(r"^Plug-in Set Aside$"), "a clean Quit's next start set the module aside"
        assert not [c for c in s.controls(None, role="label") if "were kept" in (c.get_name() or "")
                    or "was kept" in (c.get_name() or "")], "the next start offered unsaved work back"
        disabled = os.path.join(s.env()["XDG_DATA_HOME"], "Ordalith", "Plug-ins (Disabled)")
        assert not os.path.isdir(disabled) or not os.listdir(disabled), "moved aside: %r" % os.listdir(disabled)


if __name__ == "__main__":
    main(journey)
