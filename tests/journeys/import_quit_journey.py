"""Ctrl+Q while an import module works on: the test module "Gradient Scanner" with
OD_ACQUIRE_HANG=2 sends its first image (the window "Scanned Image  0000" opens) and then
works on without calling back. Ctrl+Q in the picture's window while the run's progress
sheet shows: the run is given up (the user is told nothing more was imported), the
program asks about the imported picture, which no file holds yet, and after Don't Save
it ends by itself with status 0 and writes nothing beside the picture."""

import os

from journey import Session, main, wait_until
from plugin_host_journey import install_fixtures


def journey():
    from PIL import Image
    with Session(accessibility=True) as s:
        install_fixtures(s.env()["XDG_DATA_HOME"])
        source = os.path.join(s.work, "photo.png")
        Image.new("RGB", (64, 48), (90, 120, 150)).save(source)
        os.environ["OD_ACQUIRE_HANG"] = "2"
        app = s.launch(source)
        win = s.wait_window(r"^photo\.png")
        s.menu(win, "File", "Import", "Gradient Scanner")
        s.wait_window(r"^Scanned Image  0000( \(|\*| —|$)")
        s.wait_window(r"^Gradient Scanner$", 10)
        s.key(win, "ctrl+q")

        def ended():
            if app.poll() is None:
                return None
            app.end_judged = True
            return "the program ended (status %d) without asking about the imported picture" % app.returncode

        # The given-up run's note comes first, then the question about the picture.
        note = wait_until(lambda: [c for c in s.controls(None, role="label")
                                   if "did not stop when asked" in (c.get_name() or "")], 30,
                          "the note that the import did not stop", doomed=ended)
        assert "nothing more was imported" in note[0].get_name(), note[0].get_name()
        s.press(s.wait_control(None, name="OK", role="push button", timeout=10))
        question = wait_until(lambda: s.control(name=r"(?s)Do you want to save the changes.*Scanned Image.*", role="label"),
                              30, "the question about the imported picture", doomed=ended)
        print("asked: %r" % question.get_name())
        s.press(s.wait_control(name="^Don't Save$", role="push button"))
        assert s.wait_exit(app, 60) == 0, "the program did not end cleanly after Don't Save"
        assert sorted(os.listdir(s.work)) == ["photo.png"], "files beside the picture: %s" % os.listdir(s.work)
        assert not s.windows(r"^Scanned Image"), "a scanned image's window outlived the program"


if __name__ == "__main__":
    main(journey)
