"""A GPS track read on a worker while the program answers. GPS > Open GPS Track... on a
track that arrives through a named pipe: the progress window shows while the data is still
coming, and its Escape closes it at once (the read is cancelled, no track window follows).
Then a GPX of many points made here: the track window lists as many rows as gpsbabel
reads points, the first and the last in gpsbabel's order. In the measured run
(scripts/bench-gps-track.sh: 2,000,000 points) the table shows within 1.5 times the time
gpsbabel takes to read the file to unicsv (its tracks, -t), and the program's memory grows
by at most twice gpsbabel's peak."""

import os
import re
import subprocess
import time

from journey import Session, full_size, main, require_tools, table_row, wait_until

# The measured run (scripts/bench-gps-track.sh) sets 2,000,000; CI reads a smaller track.
POINTS = int(os.environ.get("OD_GPS_TRACK_POINTS", "0")) or (100_000 if full_size() else 20_000)
MEASURED = POINTS >= 2_000_000


def point(i):
    """The i-th fix: one a second from 2024-05-01 10:00:00 UTC, walking north-east."""
    t = 1714557600 + i
    when = time.strftime("%Y-%m-%dT%H:%M:%SZ", time.gmtime(t))
    return '<trkpt lat="%.7f" lon="%.7f"><ele>%.1f</ele><time>%s</time></trkpt>\n' % (
        48.0 + i * 1e-6, 11.0 + i * 2e-6, 500 + (i % 1000) / 10, when)


def write_track(path, count):
    with open(path, "w") as f:
        f.write('<?xml version="1.0" encoding="UTF-8"?>\n<gpx version="1.1" creator="journey" '
                'xmlns="http://www.topografix.com/GPX/1/1"><trk><trkseg>\n')
        step = 10_000
        for start in range(0, count, step):
            f.write("".join(point(i) for i in range(start, min(count, start + step))))
        f.write("</trkseg></trk></gpx>\n")


def peak_kib(pid):
    with open("/proc/%d/status" % pid) as f:
        return int(re.search(r"VmHWM:\s+(\d+) kB", f.read()).group(1))


def babel(path):
    """gpsbabel's rows of the file as unicsv, its wall time and its peak memory (KiB)."""
    out = path + ".csv"
    started = time.monotonic()
    r = subprocess.run(["/usr/bin/time", "-f", "%M", "gpsbabel", "-t", "-i", "gpx", "-f", path, "-o", "unicsv",
                        "-F", out], capture_output=True, text=True, check=True)
    took = time.monotonic() - started
    with open(out) as f:
        rows = f.read().splitlines()[1:]
    return rows, took, int(r.stderr.strip().splitlines()[-1])


def rows_header(path):
    with open(path + ".csv") as f:
        return f.readline().strip().split(",")


def degrees(cell):
    """A cell's degrees, minutes and seconds ("48° 0' 3.60\" N") as signed degrees."""
    m = re.match(r"\s*(\d+)\D+(\d+)'\s*([\d.]+)\"\s*([NSEW])", cell or "")
    if not m:
        return None
    value = int(m.group(1)) + int(m.group(2)) / 60 + float(m.group(3)) / 3600
    return -value if m.group(4) in "SW" else value


def track_table(s):
    """The table of the track window on the accessibility bus, found without entering it
    (its cells are millions)."""
    def find(node, depth):
        if node is None or depth > 30:
            return None
        for i in range(node.get_child_count()):
            child = node.get_child_at_index(i)
            if child is None:
                continue
            role = child.get_role_name()
            if role == "table":
                return child
            if role == "menu bar":
                continue
            found = find(child, depth + 1)
            if found is not None:
                return found
        return None
    for app in s.applications():
        for i in range(app.get_child_count()):
            top = app.get_child_at_index(i)
            if top is not None and top.get_name() == "GPS Track":
                return find(top, 1)
    return None


def open_track_panel(s, browser, path):
    s.key(browser, "alt+g")
    s.key(None, "o")
    panel = s.wait_window("GPS Track|Open", 30)
    s.key(panel, "ctrl+a")
    s.type(panel, path)
    s.key(panel, "Return")


def journey():
    require_tools("gpsbabel", "/usr/bin/time")
    with Session(accessibility=True) as s:
        folder = os.path.join(s.work, "tracks")
        os.makedirs(folder)
        track = os.path.join(folder, "walk.gpx")
        write_track(track, POINTS)
        rows, babel_seconds, babel_kib = babel(track)
        assert len(rows) == POINTS, "gpsbabel read %d points" % len(rows)
        print("gpsbabel: %d points in %.2f s, peak %d MiB" % (len(rows), babel_seconds, babel_kib // 1024))

        app = s.launch("-browser", folder)
        browser = s.wait_front_window("^tracks$", min_width=600)

        # A track still arriving: the progress shows, and Escape closes it at once. The
        # journey holds the pipe's writing end open (read and write, so that opening it
        # waits for nobody) with the track's beginning in it: the read cannot end before
        # the pipe is closed.
        pipe = os.path.join(folder, "arriving.gpx")
        os.mkfifo(pipe)
        writer = os.open(pipe, os.O_RDWR)
        os.write(writer, ('<?xml version="1.0"?><gpx><trk><trkseg>' +
                          "".join(point(i) for i in range(100))).encode())
        open_track_panel(s, browser, pipe)
        progress = s.wait_window("^Reading GPS Track$", 30)
        s.key(progress, "Escape")
        s.wait_no_window("^Reading GPS Track$", 10)
        # The data ends only now; the cancelled read then shows neither a track nor an alert.
        os.close(writer)
        assert not s.windows("^GPS Track$"), "a cancelled read showed its track"

        # The whole track: its table, timed from the panel's Return.
        before = peak_kib(app.pid)
        started = time.monotonic()
        open_track_panel(s, browser, track)
        window = s.wait_window("^GPS Track$", 180 if MEASURED else 60)
        table = wait_until(lambda: track_table(s), 60, "the track window's table")
        iface = table.get_table_iface()
        wait_until(lambda: iface.get_n_rows() == POINTS, 60, "the table's %d rows" % POINTS)
        took = time.monotonic() - started
        grown = peak_kib(app.pid) - before
        print("ordalith: the table in %.2f s, peak grown by %d MiB" % (took, grown // 1024))

        # The first and the last row are gpsbabel's first and last point: the latitude
        # and longitude cells (degrees, minutes, seconds) name its position.
        header = rows_header(track)
        for row, babel_row in ((0, rows[0]), (POINTS - 1, rows[-1])):
            cells = table_row(table, row)
            print("row %d: %s (gpsbabel %s)" % (row, cells, babel_row))
            assert len(cells) >= 4, "row %d has no cells: %s" % (row, cells)
            fields = dict(zip(header, babel_row.split(",")))
            for cell, key in ((cells[2], "Latitude"), (cells[3], "Longitude")):
                shown = degrees(cell)
                assert shown is not None and abs(shown - float(fields[key])) < 1e-5, \
                    "row %d shows %s for %s %s" % (row, cell, key, fields[key])
        if MEASURED:
            assert took <= 1.5 * babel_seconds, "%.2f s, gpsbabel %.2f s" % (took, babel_seconds)
            assert grown <= 2 * babel_kib, "grew by %d KiB, gpsbabel's peak %d KiB" % (grown, babel_kib)
        s.key(window, "Return")
        s.wait_no_window("^GPS Track$")
        assert app.poll() is None, "the program ended (status %s)" % app.returncode


main(journey)
