"""The thumbnail store keeps what the browser makes. A folder of camera JPEGs (1,000 at
full size) is paged through in `ordalith -browser FOLDER` and the program quits: the
store (read with sqlite3) holds one record per file whose thumbnail file Pillow decodes.
A second start draws the first screen from the store within 0.3 s of the window at full
size, and reads no source file (one more start under strace: no byte of a source is read
and none is mapped, while the store's thumbnail files are read; the items' ratings and
positions come from the store too). Then a second folder is
browsed and the program killed (SIGKILL) while it makes thumbnails: the store passes
`PRAGMA integrity_check`, and every record names a thumbnail file that decodes, before
and after the next start."""

import os
import signal
import sqlite3
import time

from PIL import Image, ImageGrab

from journey import Session, full_size, main, require_tools, wait_until
import photos

def store_path(s):
    return os.path.join(s.home, ".cache", "Ordalith", "cache.storedata")


def query(s, sql):
    db = sqlite3.connect("file:%s?mode=ro" % store_path(s), uri=True, timeout=10)
    try:
        return db.execute(sql).fetchall()
    finally:
        db.close()


def stored_thumbnails(s, folder):
    """{source name: [thumbnail file names]} of the records of the folder's files."""
    rows = query(s, "SELECT m.path, t.path FROM ODImageMetadata m JOIN ODThumbnail t ON t.imageMetadata = m.id")
    found = {}
    for source, thumb in rows:
        if os.path.dirname(source) == folder:
            found.setdefault(os.path.basename(source), []).append(thumb)
    return found


def check_records_have_files(s, folder, expected=None):
    thumbs_dir = os.path.join(s.home, ".cache", "Ordalith", "Thumbnails")
    found = stored_thumbnails(s, folder)
    for name, thumbs in found.items():
        for thumb in thumbs:
            path = os.path.join(thumbs_dir, thumb)
            assert os.path.isfile(path), "the record of %s names a missing file %s" % (name, thumb)
            with Image.open(path) as im:
                im.load()
    if expected is not None:
        missing = sorted(set(expected) - set(found))
        assert not missing, "%d files have no stored thumbnail, e.g. %s" % (len(missing), missing[:5])
    return found


def sources_read(trace, folder):
    """From an `strace -f -y` log: {name: bytes read} of the folder's files and the ones mapped."""
    import re
    call = re.compile(r"^\d+\s+(read|pread64|readv|preadv|preadv2|mmap)\((.*)\)\s+=\s+(-?\w+)")
    bytes_read, mapped = {}, []
    prefix = "<" + folder + "/"
    with open(trace, errors="replace") as f:
        for line in f:
            m = call.match(line)
            if not m or prefix not in m.group(2):
                continue
            name = m.group(2).split(prefix, 1)[1].split(">", 1)[0]
            if m.group(1) == "mmap":
                mapped.append(name)
            elif m.group(3).isdigit():
                bytes_read[name] = bytes_read.get(name, 0) + int(m.group(3))
    return bytes_read, mapped


def journey():
    require_tools("exiftool", "sqlite3", "strace")
    count = 1000 if full_size() else 90
    side = (4000, 3000) if full_size() else (1200, 900)
    with Session(accessibility=True) as s:
        folder = os.path.join(s.home, "Camera")
        started = time.monotonic()
        names = photos.camera_folder(folder, count, side)
        print("fixtures: %d files in %.1f s" % (count, time.monotonic() - started))

        # First visit: every file is paged through, then the program quits. The store
        # holds the first page's records before the next page is asked for, and the pages
        # asked for are the folder's screens and a few more: a store that keeps nothing
        # fails at the first page, not after a thousand.
        started = time.monotonic()
        p = s.launch("-browser", folder, log_name="first.log")
        window = s.wait_window("^Camera$")
        first = []

        def on_page(n, _):
            if first:
                return
            first.append(len(photos.picture_boxes(Image.open(s.dir + "/page.bmp"))))
            wait_until(lambda: len(stored_thumbnails(s, folder)) >= first[0], 60,
                       "the store to hold the %d thumbnails of the first page (it holds %d)"
                       % (first[0], len(stored_thumbnails(s, folder))))

        everything_stored = lambda: len(stored_thumbnails(s, folder)) >= count  # noqa: E731
        pages = photos.page_through(s, window, everything_stored, 3, on_page=on_page)
        first_screen = first[0]
        if not everything_stored():
            pages += photos.page_through(s, window, everything_stored, -(-count // first_screen) + 3, clicked=True)
        wait_until(everything_stored, 60, "the store to hold a thumbnail of each of the %d files" % count)
        photos.quit_program(s, window, p)
        print("first visit: %d pages in %.1f s" % (pages, time.monotonic() - started))
        assert query(s, "PRAGMA integrity_check") == [("ok",)]
        found = check_records_have_files(s, folder, names)
        records = query(s, "SELECT count(*) FROM ODImageMetadata")[0][0]
        print("stored: %d records, %d with thumbnails" % (records, len(found)))

        # Second visit: the first screen comes from the store, no source file is opened.
        # The screen is grabbed (Pillow's X grab, a few milliseconds each) one grab after
        # the other from the moment the window shows, and looked at afterwards: the first
        # that shows the whole first screen dates it. On a machine busy with other work one
        # visit may be slowed by it: the best of up to three warm visits is held to the time.
        def warm_visit(n):
            p = s.launch("-browser", folder, log_name="second-%d.log" % n)
            window = s.wait_window("^Camera$", interval=0.01)
            appeared = time.monotonic()
            x, y, w, h = s.geometry(window)
            shots = []
            while time.monotonic() - appeared < 3.0:
                taken = time.monotonic()
                picture = ImageGrab.grab(bbox=(x, y, x + w, y + h), xdisplay=s.display)
                shots.append((taken - appeared, time.monotonic() - appeared, picture))
            drawn = [(start, end) for start, end, picture in shots
                     if len(photos.picture_boxes(picture)) >= first_screen]
            assert drawn, "the first screen was not drawn within 3 s of the window"
            start, end = drawn[0]
            print("warm visit %d: the first screen (%d thumbnails) was drawn between %.2f and %.2f s after the window"
                  % (n, first_screen, start, end))
            photos.quit_program(s, window, p)
            return start

        best = warm_visit(1)
        for n in (2, 3):
            if not full_size() or best <= 0.3:
                break
            best = min(best, warm_visit(n))
        if full_size():
            assert best <= 0.3, "the first screen from the store took %.2f s at best" % best

        # What a warm visit reads of the sources, as the kernel saw it.
        trace = os.path.join(s.dir, "warm.strace")
        p = s.launch("-browser", folder, log_name="traced.log",
                     under=("strace", "-f", "-y", "-qq", "-e", "signal=none", "-o", trace,
                            "-e", "trace=read,pread64,readv,preadv,preadv2,mmap"))
        window = s.wait_window("^Camera$", timeout=120)
        wait_until(lambda: photos.screen_drawn(s, window, os.path.join(s.dir, "traced.png")), 120,
                   "the first screen of the traced visit")
        photos.quit_program(s, window, p)
        thumbnails_read, thumbnails_mapped = sources_read(trace, os.path.join(s.home, ".cache", "Ordalith", "Thumbnails"))
        assert thumbnails_read or thumbnails_mapped, "the trace saw no stored thumbnail read: it traced nothing"
        bytes_read, mapped = sources_read(trace, folder)
        read = sorted(bytes_read)
        assert not read and not mapped, "the warm visit read %d source files (%s), mapped %d (%s)" % (
            len(read), ", ".join("%s: %d bytes" % (n, bytes_read[n]) for n in read[:3]), len(mapped), mapped[:3])

        # A visit killed while it makes thumbnails leaves a sound store.
        other = os.path.join(s.home, "Trip")
        photos.camera_folder(other, count // 2, side)
        p = s.launch("-browser", other, log_name="killed.log")
        window = s.wait_window("^Trip$")
        photos.page_through(s, window, lambda: False, 3, settle=False)
        wait_until(lambda: stored_thumbnails(s, other), 30, "thumbnails of the second folder committed")
        p.send_signal(signal.SIGKILL)
        p.wait()
        assert query(s, "PRAGMA integrity_check") == [("ok",)]
        kept = check_records_have_files(s, other)
        print("killed: %d records of the second folder kept" % len(kept))
        # A start after a kill restores nothing and says so; the folder asked for opens.
        p = s.launch("-browser", other, log_name="after-kill.log")
        window = s.wait_window("^Trip$")
        s.wait_control(None, name="Ordalith did not quit normally last time.*", role="label")
        s.press(s.wait_control(None, name="OK", role="push button"))
        wait_until(lambda: not s.controls(None, name="Ordalith did not quit normally.*", role="label"), 30,
                   "the note on the unclean end to close")
        shot = os.path.join(s.dir, "after-kill.png")
        wait_until(lambda: photos.screen_drawn(s, window, shot), 120, "the first screen after the kill")
        photos.quit_program(s, window, p)
        assert query(s, "PRAGMA integrity_check") == [("ok",)]
        check_records_have_files(s, other)
        check_records_have_files(s, folder, names)


if __name__ == "__main__":
    main(journey)
