"""A folder camera (libgphoto2's "Directory Browse" driver, OD_GPHOTO_PORTS) whose second
picture is replaced by a named pipe after the import has looked at it and before the
driver opens it, as a card written to meanwhile may do: gdb, attached to the running
program, stops it where the driver is asked for that picture, renames a pipe over it and
lets the program go on. Import All must not wait in the pipe's open for a writer (a
thread of the program in that wait for 2 s fails at once, naming it): the import says the
picture did not arrive, leaves no part of it in the folder, brings the first picture
byte for byte, and the program quits cleanly."""

import os
import platform
import signal
import subprocess
import time

import photos
from camera_import_bar_journey import import_all_into
from journey import Session, browse_folder_camera, main, require_tools, shown_entries, wait_copies, wait_until

SWAPPED = "IMG_00001.jpg"


def waiting_in_a_pipe(pid):
    """The threads of the process waiting in the open of a named pipe for a writer."""
    waiting = []
    try:
        tasks = os.listdir("/proc/%d/task" % pid)
    except OSError:
        return waiting
    for task in tasks:
        try:
            with open("/proc/%d/task/%s/wchan" % (pid, task)) as f:
                if f.read().strip() == "wait_for_partner":
                    waiting.append(task)
        except OSError:
            pass
    return waiting


def journey():
    require_tools("gdb", "cmp")
    # The breakpoint's condition reads the file name from the third argument's register.
    assert platform.machine() == "x86_64", "the breakpoint's condition reads x86-64's rdx"
    with Session(accessibility=True) as s:
        camera = os.path.join(s.work, "card")
        names = photos.camera_folder(camera, 3, (640, 480), distinct=3, copies=True)
        assert SWAPPED in names, names
        originals = {n: open(os.path.join(camera, n), "rb").read() for n in names}
        pipe = os.path.join(s.work, "pipe")
        os.mkfifo(pipe)
        target = os.path.join(s.work, "target")
        os.makedirs(target)
        app, browser = browse_folder_camera(s, camera)
        shown_entries(s, browser, count=3, timeout=60)
        # The swap, made where the download asks the driver for the picture (after the
        # import's look at it, before the driver's open).
        ready = os.path.join(s.dir, "gdb-ready")
        swapped = os.path.join(s.dir, "gdb-swapped")
        script = os.path.join(s.dir, "swap.gdb")
        # Only the download's call: its temporary is already in the target folder (a
        # thumbnail's call for the same picture is left alone).
        with open(script, "w") as f:
            f.write("""set pagination off
set confirm off
handle all nostop noprint pass
python
import os
class Swap(gdb.Breakpoint):
    def stop(self):
        name = gdb.parse_and_eval("(const char *) $rdx").string()
        kind = int(gdb.parse_and_eval("(int) $rcx"))
        if name != %r or kind != 1 or not [n for n in os.listdir(%r) if n.startswith(".od_camera")]:
            return False
        os.rename(%r, %r)
        open(%r, "w").close()
        return True
Swap("gp_camera_file_get")
open(%r, "w").close()
end
continue
detach
quit
""" % (SWAPPED, target, pipe, os.path.join(camera, SWAPPED), swapped, ready))
        log = open(os.path.join(s.dir, "gdb.log"), "w")
        gdb = subprocess.Popen(["gdb", "-p", str(app.pid), "-batch", "-nx", "-x", script], stdout=log,
                               stderr=subprocess.STDOUT, start_new_session=True)
        try:
            wait_until(lambda: os.path.exists(ready), 30, "gdb attached to the program",
                       doomed=lambda: "gdb ended: %s" % open(log.name).read()[-2000:] if gdb.poll() is not None
                       else None)
            s.activate(browser)
            import_all_into(s, browser, target)
            wait_until(lambda: os.path.exists(swapped), 30, "the picture replaced by a pipe at the driver's call",
                       doomed=lambda: "gdb ended before the swap: %s" % open(log.name).read()[-2000:]
                       if gdb.poll() is not None else None)
            gdb.wait(30)
        finally:
            if gdb.poll() is None:
                os.killpg(gdb.pid, signal.SIGKILL)
                gdb.wait()
            log.close()

        held = {}

        def stuck_in_the_pipe():
            now = time.monotonic()
            waiting = waiting_in_a_pipe(app.pid)
            for task in list(held):
                if task not in waiting:
                    del held[task]
            for task in waiting:
                held.setdefault(task, now)
            long = [t for t in waiting if now - held[t] >= 2.0]
            if long:
                return ("thread %s of the program has waited %.1f s in the open of the named pipe that replaced %s "
                        "(the driver's open is not let go)" % (long[0], now - held[long[0]], SWAPPED))
            return "the program ended" if app.poll() is not None else None

        def said():
            return [c.get_name() for c in s.controls(None, role="label") if SWAPPED in (c.get_name() or "")]
        told = wait_until(said, 60, "the import's word that %s did not arrive" % SWAPPED, interval=0.25,
                          doomed=stuck_in_the_pipe)
        first = os.path.join(target, names[0])
        wait_copies([(os.path.join(camera, names[0]), first)], 30, "the first picture imported",
                    same=lambda a, b: open(b, "rb").read() == originals[names[0]])
        left = sorted(os.listdir(target))
        assert SWAPPED not in left and not [n for n in left if n.startswith(".od_camera")], (
            "the import left %r in the folder; it said %s" % (left, told))
        assert not waiting_in_a_pipe(app.pid), "a thread still waits in the pipe's open"
        for w in [w for w in s.app_windows() if "DIALOG" in s.window_type(w)]:
            s.key(w, "Return")
        wait_until(lambda: not said(), 20, "the import's notice closed", doomed=stuck_in_the_pipe)
        photos.quit_program(s, browser, app)


if __name__ == "__main__":
    main(journey)
