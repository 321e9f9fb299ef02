"""A folder of hostile files (fuzz/make-hostile.py: claims their data cannot keep, an EPS
whose embedded image data pads for ever, 200,000 JPEG comments, XMP packets of 900,000
items, damaged runs) browsed as a launch opens it (`ordalith -browser FOLDER`, the EPS
preference "Read the embedded image data only" on): while the thumbnails are made the
window answers the accessibility bus within a second every time it is asked; then the
program comes to rest (its processor time, from the kernel, stops growing: no parse runs
on for ever) and its peak resident size (VmHWM) stays within 400 MiB."""

import os
import shutil
import subprocess
import time

from journey import Session, main, wait_until
import photos

MIB = 1024
TICKS = os.sysconf("SC_CLK_TCK")
SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def processor_seconds(pid):
    """The user and system time the process has taken, from /proc."""
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICKS


def journey():
    with Session(accessibility=True) as s:
        folder = os.path.join(s.work, "hostile")
        subprocess.run(["/usr/bin/python3", os.path.join(SOURCE, "fuzz", "make-hostile.py"), folder],
                       check=True, timeout=120)
        os.remove(os.path.join(folder, "cases.tsv"))
        # Six packets of 900,000 items, which took 3.6 GB in a browser together.
        for i in range(5):
            shutil.copy(os.path.join(folder, "flat-xmp.png"), os.path.join(folder, "flat-xmp-%d.png" % i))

        app = s.launch("-browser", folder, "-ODEPSImportWithoutHelper", "YES")
        window = s.wait_window("^hostile$")
        # The window is on the screen a moment before the program is on the bus.
        wait_until(lambda: s.controls(window, limit=1), 30, "the browser window's controls on the accessibility bus")
        # The window answers the bus while the previews of every file are made (and for a
        # while after): each question within a second.
        slowest = 0.0
        deadline = time.monotonic() + 20
        while time.monotonic() < deadline:
            asked = time.monotonic()
            found = s.controls(window, limit=1)
            took = time.monotonic() - asked
            slowest = max(slowest, took)
            assert found, "the browser window has no accessible controls"
            assert took <= 1.0, "the window took %.1f s to answer the accessibility bus" % took
            assert app.poll() is None, "the program ended while browsing (status %s)" % app.returncode
            time.sleep(0.3)
        # The previews done, the program rests: over two seconds it takes under a fifth of
        # a core (a preview that never ends kept a worker at a whole core).
        deadline = time.monotonic() + 60
        while True:
            before = processor_seconds(app.pid)
            time.sleep(2)
            busy = (processor_seconds(app.pid) - before) / 2
            if busy < 0.2:
                break
            assert time.monotonic() < deadline, "the program kept %.1f cores busy on the folder" % busy
        peak = photos.peak_memory_kib(app.pid)
        print("slowest answer %.2f s, peak %.0f MiB" % (slowest, peak / MIB))
        assert peak <= 400 * MIB, "the browser's peak was %.0f MiB" % (peak / MIB)
        photos.quit_program(s, window, app)


if __name__ == "__main__":
    main(journey)
