"""The first screen of a folder of camera JPEGs (1,000 of 4,000 x 3,000 at full size) at
256-pixel thumbnails, timed from the program's start until every thumbnail of the
screen is drawn (screen grabs with Pillow), beside `vipsthumbnail --size 256` over the
same files on all the cores this run may use, in the same run (both printed). After a
quit, a warm start draws the first screen from the store (within 0.3 s of the window at
full size), and a warm start under strace opens none of the folder's files: the
thumbnails and the items' rating, label and GPS indicators all come from the store."""

import os
import plistlib
import re
import subprocess
import time

from PIL import ImageGrab

from journey import Session, full_size, main, require_tools, wait_until
import photos


def grab_until_drawn(s, started, window_pattern, limit):
    """Grabs the screen one grab after the other from `started` (a monotonic time) until
    the count of drawn thumbnails has held for a second; the count and the time of the
    first grab that showed it."""
    window = s.wait_window(window_pattern, timeout=120, interval=0.01)
    x, y, w, h = s.geometry(window)
    shots = []
    stable_since, last = None, -1
    while time.monotonic() - started < limit:
        taken = time.monotonic()
        picture = ImageGrab.grab(bbox=(x, y, x + w, y + h), xdisplay=s.display)
        shots.append((taken - started, picture))
        if len(shots) % 10 == 0:
            count = len(photos.picture_boxes(picture))
            if count != last or count == 0:
                stable_since, last = taken, count
            elif taken - stable_since > 1.0:
                break
    counts = [(at, len(photos.picture_boxes(picture))) for at, picture in shots]
    final = counts[-1][1]
    assert final > 0, "no thumbnail was drawn within %.0f s" % limit
    return window, final, next(at for at, n in counts if n >= final)


def vips_seconds(files, out):
    """`vipsthumbnail --size 256` over the files, a process per file, as many at once as
    this run has processors; the best of three runs."""
    os.makedirs(out, exist_ok=True)
    cores = str(len(os.sched_getaffinity(0)))
    best = None
    for _ in range(3):
        started = time.monotonic()
        subprocess.run(["xargs", "-P", cores, "-n", "1", "vipsthumbnail", "--size", "256", "-o", out + "/%s.jpg"],
                       input="\n".join(files).encode(), check=True, timeout=300)
        took = time.monotonic() - started
        best = took if best is None else min(best, took)
    return best


def sources_opened(trace, folder):
    """The folder's files an `strace -f -e trace=openat` log saw opened."""
    opened = set()
    call = re.compile(r'openat\([^,]+, "([^"]+)"')
    with open(trace, errors="replace") as f:
        for line in f:
            m = call.search(line)
            if m and os.path.dirname(m.group(1)) == folder:
                opened.add(os.path.basename(m.group(1)))
    return sorted(opened)


def journey():
    require_tools("strace", "vipsthumbnail")
    count = 1000 if full_size() else 60
    side = (4000, 3000) if full_size() else (1200, 900)
    with Session() as s:
        folder = os.path.join(s.home, "Camera")
        names = photos.camera_folder(folder, count, side)
        prefs = os.path.join(s.home, ".config", "Ordalith")
        os.makedirs(prefs, exist_ok=True)
        with open(os.path.join(prefs, "com.quenbright.ordalith9.plist"), "wb") as f:
            plistlib.dump({"ODBrowserZoom": 2.0}, f)  # 256-pixel thumbnails
        # The files' pages cached before either side reads them.
        for name in names:
            with open(os.path.join(folder, name), "rb") as f:
                while f.read(1 << 20):
                    pass

        started = time.monotonic()
        p = s.launch("-browser", folder, log_name="cold.log")
        window, shown, cold = grab_until_drawn(s, started, "^Camera$", 120)
        photos.quit_program(s, window, p)
        vips = vips_seconds([os.path.join(folder, n) for n in names[:shown]], os.path.join(s.work, "vips"))
        print("cold: the first screen (%d thumbnails) %.2f s from the start; vipsthumbnail over its files %.2f s; "
              "ratio %.2f" % (shown, cold, vips, cold / vips))

        started = time.monotonic()
        p = s.launch("-browser", folder, log_name="warm.log")
        window, warm_shown, _ = grab_until_drawn(s, started, "^Camera$", 60)
        photos.quit_program(s, window, p)
        started = time.monotonic()
        p = s.launch("-browser", folder, log_name="warm-timed.log")
        window = s.wait_window("^Camera$", interval=0.01)
        appeared = time.monotonic()
        _, _, warm = grab_until_drawn(s, appeared, "^Camera$", 60)
        photos.quit_program(s, window, p)
        print("warm: the first screen (%d thumbnails) %.2f s after the window, %.2f s from the start"
              % (warm_shown, warm, appeared - started + warm))
        assert warm_shown >= shown, "the warm start drew %d thumbnails, the cold one %d" % (warm_shown, shown)
        if full_size():
            assert warm <= 0.3, "the warm first screen took %.2f s after the window" % warm

        trace = os.path.join(s.dir, "warm.strace")
        p = s.launch("-browser", folder, log_name="traced.log",
                     under=("strace", "-f", "-qq", "-e", "signal=none", "-o", trace, "-e", "trace=openat"))
        window = s.wait_window("^Camera$", timeout=120)
        wait_until(lambda: (photos.screen_drawn(s, window, os.path.join(s.dir, "traced.png")) or 0) >= shown, 120,
                   "the first screen of the traced start")
        photos.quit_program(s, window, p)
        opened = sources_opened(trace, folder)
        assert not opened, "the warm start opened %d of the %d sources (%s)" % (
            len(opened), count, ", ".join(opened[:5]))


if __name__ == "__main__":
    main(journey)
