"""A setting reaches the preferences file as it is made, not only at Quit: two move folders
set one after the other over the session bus (SetMoveFolder) are each in the file within a
second (plistutil reads it),
and after kill -9 a new start answers it (GetMoveFolder). A preferences file cut in half by
a crash is moved aside whole (its bytes compared) before anything is written over its name;
a note that asks nothing names where it went, above the note of the unclean end, scripts
keep answering while it is up, and the new file holds the next setting."""
import glob
import os
import re
import signal
import subprocess
import time

from journey import Session, main, overload, program_call, require_tools, stored_preferences, wait_until

NAME = "com.quenbright.ordalith9"
# No greeting, no photo-service question: the journey is about the file, which it damages.
QUIET = ("-ODShowFirstStepsDialog", "NO", "-ODShowBrowserPhotoServiceNote", "NO")


def call(s, method, *arguments):
    return program_call(s, method, *arguments)


def preferences_path(s):
    return os.path.join(s.home, ".config", "Ordalith", NAME + ".plist")


def start(s):
    app = s.launch(*QUIET)
    s.run(["gdbus", "wait", "--session", "--timeout", "60", NAME], timeout=90)
    return app


def kill(s, app):
    os.kill(app.pid, signal.SIGKILL)
    assert s.wait_exit(app, 30) == -signal.SIGKILL


def move_folders(s):
    """The move folders' entries in the file as plistutil reads it (none while there is none)."""
    try:
        return stored_preferences(s).get("ODMoveFolderPathList") or {}
    except subprocess.CalledProcessError:
        return {}


def journey():
    require_tools("gdbus", "plistutil")
    with Session(accessibility=True) as s:
        folder = os.path.join(s.work, "sorted")
        os.makedirs(folder)

        first = start(s)
        # Each change of one session, not only its first, is in the file within a second
        # of it (more on a loaded machine), long before any Quit.
        limit = 1.0 * overload()
        for slot, key in (("3", "2"), ("6", "5")):
            assert "int16 0" in call(s, "SetMoveFolder", slot, "'%s'" % folder)
            set_at = time.monotonic()
            while key not in move_folders(s):
                assert time.monotonic() - set_at < limit, \
                    "move folder %s is not in the file %.1f s after it was set (the file holds %s)" % (
                        slot, limit, sorted(move_folders(s)))
                time.sleep(0.05)
        kill(s, first)

        second = start(s)
        # The start after kill -9 notes the unclean end; the note asks nothing, and the
        # script's call is made once it is up (one coming up during the call would be
        # taken for a window the call met).
        wait_until(lambda: [w for w in s.windows("^Ordalith$") if "DIALOG" in s.window_type(w)], 30,
                   "the unclean-end note")
        answer = call(s, "GetMoveFolder", "3")
        assert "'%s'" % folder in answer, "after kill -9 the move folder is gone: %s" % answer
        kill(s, second)

        # A file cut in half, as a crash during another program's write leaves it.
        with open(preferences_path(s), "rb") as f:
            whole = f.read()
        damaged = whole[: len(whole) // 2]
        with open(preferences_path(s), "wb") as f:
            f.write(damaged)
        third = start(s)
        note = s.wait_control(None, name="(?s)The preferences file could not be read.*", role="label", timeout=60)
        named = re.search(r"(/\S+\.plist\.damaged-\S+)", note.get_name())
        assert named, "the note names no file: %r" % note.get_name()
        kept = named.group(1)
        assert glob.glob(preferences_path(s) + ".damaged-*") == [kept], "the file set aside: %s" % kept
        with open(kept, "rb") as f:
            assert f.read() == damaged, "the damaged file was not kept whole"
        # The start after kill -9 also notes the unclean end: the note of the damaged file is
        # above it in the window manager's stacking, not hidden under it.
        # (The unclean-end note is the dialog of the program's title, the menu window its
        # normal window.)
        crash = wait_until(lambda: [w for w in s.windows("^Ordalith$") if "DIALOG" in s.window_type(w)], 30,
                           "the unclean-end note")[0]
        kept_note = s.wait_window("^Damaged Files Kept$", timeout=30)

        def stacking():
            return s.x.property_windows(s.x.root, "_NET_CLIENT_LIST_STACKING")

        wait_until(lambda: crash in stacking() and kept_note in stacking(), 10, "both notes in the stacking")
        order = stacking()
        assert order.index(kept_note) > order.index(crash), \
            "the damaged-file note is under the unclean-end note: %s" % [s.title(w) for w in order]
        # The note waits for nobody: a script is answered while it is up.
        assert "int16 0" in call(s, "SetMoveFolder", "4", "'%s'" % folder)
        wait_until(lambda: "3" in move_folders(s), 10, "the new file with the next setting")
        with open(kept, "rb") as f:
            assert f.read() == damaged, "the damaged file changed after the new write"
        assert third.poll() is None, "the program ended with status %s" % third.returncode
        kill(s, third)


if __name__ == "__main__":
    main(journey)
