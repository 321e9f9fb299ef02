"""repairkit's Uninstall with a file the install did not put there: the user's own note
beside the program in ~/.local/lib/ordalith (the install's list names the rest). The
program's link goes to the Trash, the folder with the note stays whole (os.path.exists),
and the alert says what was left in place, naming the folder, where it used to say
everything was moved
"successfully"."""

import os
import re

from journey import Session, is_enabled, is_showing, main, wait_until

SUCCESS = "Ordalith and it's supporting files have been moved to trash successfully."


def make(path):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(b"x")


def journey():
    with Session(accessibility=True) as s:
        trash = os.path.join(s.env()["XDG_DATA_HOME"], "Trash")
        library = os.path.join(s.home, ".local", "lib", "ordalith")
        program = os.path.join(s.home, ".local", "bin", "ordalith")
        app = os.path.join(library, "ordalith-app")
        manifest = os.path.join(library, "install_manifest.txt")
        note = os.path.join(library, "my notes.txt")
        for path in (program, app, note):
            make(path)
        with open(manifest, "w") as f:
            f.write("\n".join((program, app, manifest)) + "\n")

        kit = s.spawn([os.path.join(os.path.dirname(s.program), "repairkit")])
        win = s.wait_window("^repairkit$")
        ended = lambda: "repairkit ended" if kit.poll() is not None else None

        def press_alert(button):
            s.press(wait_until(lambda: ([c for c in s.controls(None, name="^%s$" % button, role="push button")
                                         if is_showing(c) and is_enabled(c)] or [None])[-1], 30,
                               "the alert's " + button, doomed=ended))

        s.press(s.wait_control(win, name="^Uninstall$", role="push button"))
        wait_until(lambda: s.control(None, name=re.escape("Do you really want to uninstall the Ordalith and all "
                                                          "supporting files?"), role="label"), 30,
                   "the question", doomed=ended)
        press_alert("Uninstall")

        def claimed_success():
            if s.control(None, name="^%s$" % re.escape(SUCCESS), role="label"):
                return "the alert says everything was moved successfully, with %s left in place" % note
            return ended()
        said = wait_until(lambda: s.control(None, name=r"(?s).*except what is left in place.*", role="label"), 30,
                          "the alert saying what was left", doomed=claimed_success)
        assert said is not None
        # The program's folder holds the note, which the install did not put there: the
        # folder stays whole (its files are never strewn into the Trash one by one), named.
        named = wait_until(lambda: s.control(None, name=r"(?s).*%s.*" % re.escape(library), role="label"), 10,
                           "the alert naming %s" % library, doomed=ended)
        assert "did not put there" in (named.get_name() or ""), named.get_name()
        assert os.path.exists(app), "the folder left whole lost the install's file"
        assert os.path.exists(note), "the note was moved"
        assert not os.path.exists(program), "the program was not moved"
        assert os.path.exists(os.path.join(trash, "files", "ordalith")), os.listdir(os.path.join(trash, "files"))
        press_alert("OK")


if __name__ == "__main__":
    main(journey)
