"""An import module that works on without calling back (the test module "Gradient
Scanner" with OD_ACQUIRE_HANG=1, which asks the host nothing for up to a minute): File >
Import > Gradient Scanner, and while it runs the picture's window still answers the
accessibility bus; the run's progress sheet comes with a Cancel button, the sheet goes
within a second of Cancel though the module works on (the host gives it 0.3 s), the user
is told that nothing more was imported, and no scanned image opens."""

import os

from journey import Session, main
from plugin_host_journey import install_fixtures
from plugin_stop_journey import cancel_unanswering_run


def stop_import(hang):
    """The run of the module working on where OD_ACQUIRE_HANG says (1: its start, 3: its
    Prepare call), cancelled in its progress sheet."""
    from PIL import Image
    with Session(accessibility=True) as s:
        install_fixtures(s.env()["XDG_DATA_HOME"])
        source = os.path.join(s.work, "photo.png")
        Image.new("RGB", (64, 48), (90, 120, 150)).save(source)
        os.environ["OD_ACQUIRE_HANG"] = hang
        s.launch(source)
        win = s.wait_window(r"^photo\.png")
        s.menu(win, "File", "Import", "Gradient Scanner")
        took, said = cancel_unanswering_run(s, win, "Gradient Scanner")
        print("the import's sheet went %.2f s after Cancel" % took)
        assert took < 1.0, "the sheet stayed %.2f s after Cancel" % took
        assert "nothing more was imported" in said, said
        assert not s.windows(r"^Scanned Image"), "a scanned image opened after the import was given up on"


def journey():
    stop_import("1")


if __name__ == "__main__":
    main(journey)
