"""Convert and Modify's batch list reaches the preferences file within moments of its
change, so that an end without the Quit keeps it: Sepia added with the window's + button,
the program killed (SIGKILL, as a crash ends it) 0.3 s after the dialog closed, and the
file the next start reads holds the batch with Sepia (plistlib reads its keyed archive).
Then, in the next run, Only Red Channel added and an import module that crashes
(OD_ACQUIRE_CRASH=2) started: the file holds both functions."""

import os
import plistlib
import signal
import time

from batch_geometry_marks_journey import add_dialog, add_function
from convert_run_journey import open_convert_window
from journey import Session, main
from plugin_host_journey import install_fixtures


def stored_strings(s):
    """The strings of the batch list's archive in the preferences file, in the archive's
    order (the functions' names among them); None while the file or the list is not there."""
    path = os.path.join(s.env()["XDG_CONFIG_HOME"], "Ordalith", "com.quenbright.ordalith9.plist")
    try:
        with open(path, "rb") as f:
            batches = plistlib.load(f).get("batches")
    except (OSError, plistlib.InvalidFileException):
        return None
    if not batches:
        return None
    return [o for o in plistlib.loads(batches)["$objects"] if isinstance(o, str)]


def stored_names(s):
    """The strings of the stored batch list as a set; None while it is not there."""
    strings = stored_strings(s)
    return None if strings is None else set(strings)


def journey():
    with Session(accessibility=True) as s:
        install_fixtures(s.env()["XDG_DATA_HOME"])
        pictures = os.path.join(s.home, "Pictures")
        os.makedirs(pictures)
        app = s.launch("-browser", pictures)
        browser = s.wait_front_window(".", min_width=800)
        open_convert_window(s, browser)
        with add_dialog(s, browser) as dialog:
            add_function(s, dialog, "Sepia")
        time.sleep(0.3)
        app.send_signal(signal.SIGKILL)
        assert s.wait_exit(app, 30) == -signal.SIGKILL
        names = stored_names(s)
        assert names and "Sepia" in names, "the batch list was not on disk 0.3 s after its change: %r" % names

        os.environ["OD_ACQUIRE_CRASH"] = "2"
        try:
            app = s.launch("-browser", pictures, log_name="crash.log")
        finally:
            del os.environ["OD_ACQUIRE_CRASH"]
        browser = s.wait_front_window(".", min_width=800)
        open_convert_window(s, browser)
        with add_dialog(s, browser) as dialog:
            add_function(s, dialog, "Only Red Channel")
        s.menu(browser, "File", "Import", "Gradient Scanner")
        status = s.wait_exit(app, 60)
        assert status != 0, "the program ended normally (%d): the module did not crash it" % status
        names = stored_names(s)
        assert names and {"Sepia", "Only Red Channel"} <= names, "the module's crash lost the batch list: %r" % names


if __name__ == "__main__":
    main(journey)
