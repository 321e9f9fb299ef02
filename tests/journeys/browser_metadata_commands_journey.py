"""The browser's metadata commands chosen from its menus by name, each checked in the files
by ExifTool: Change EXIF over a folder of camera JPEGs and its Undo back to the original
bytes, Copy File Name to Caption, a track applied to the whole folder whose sheet is
cancelled while it runs, a gpsbabel-written track applied with and without interpolation,
the KML and GPX exports (xmllint, gpsbabel), and the interpolation of missing EXIF dates."""

import filecmp
import json
import os
import re
import shutil
import subprocess
from datetime import datetime, timedelta, timezone

from PIL import Image

import photos
from journey import Session, full_size, idle_before, main, replace_text, require_tools, wait_until, window_on_screen

START = datetime(2024, 5, 1, 10, 0, 0, tzinfo=timezone.utc)
COUNT_MESSAGE = r"The gps position was set in (\d+) of (\d+) files\."


def exif_date(when):
    return when.strftime("%Y:%m:%d %H:%M:%S")


def folder_of(s, name, dates):
    """Camera JPEGs without a position: maker and model, and the capture date when one is
    given, in their EXIF (ExifTool writes the dates, one run for all files)."""
    folder = os.path.join(s.home, "Pictures", name)
    os.makedirs(folder)
    paths = []
    arguments = []
    for i, when in enumerate(dates):
        paths.append(os.path.join(folder, "IMG_%04d.jpg" % i))
        im = Image.new("RGB", (640, 480), (40 + i % 200, 90, 160))
        im.paste((255, 255, 255), (0, 0, 64, 48))
        exif = Image.Exif()
        exif[0x010F] = "Journeycam"
        exif[0x0110] = "JC-1"
        im.save(paths[-1], "JPEG", quality=85, exif=exif.tobytes())
        if when is not None:
            arguments += ["-DateTimeOriginal=" + exif_date(when), paths[-1], "-execute"]
    if arguments:
        argfile = os.path.join(s.work, name + "-dates.args")
        with open(argfile, "w") as f:
            f.write("\n".join(arguments) + "\n")
        subprocess.run(["exiftool", "-@", argfile, "-common_args", "-q", "-overwrite_original"], check=True)
    return folder, paths


def tags(paths, *names):
    out = subprocess.run(["exiftool", "-j", "-n", "-G1", *["-" + n for n in names], *paths],
                         check=True, capture_output=True, text=True).stdout
    by_file = {r["SourceFile"]: r for r in json.loads(out)}
    return [by_file[p] for p in paths]


def changes(paths):
    """Each file's inode and change time: a rewrite or a replacement moves the change
    time, which no program can set back (a kept modification date does not hide it)."""
    return [(st.st_ino, st.st_ctime_ns) for st in map(os.stat, paths)]


def wait_rewritten(paths, before, timeout, what):
    """Waits until every file was written since `before` (a cheap stat poll: reading 300
    files' tags at every turn would take the processor the program needs); the caller
    then checks the contents once."""
    wait_until(lambda: all(a != b for a, b in zip(changes(paths), before)), timeout, what, interval=0.5)


def positioned(paths):
    return [p for p, r in zip(paths, tags(paths, "GPSLatitude")) if "GPS:GPSLatitude" in r]


def write_track(s, points):
    """A GPX track written by gpsbabel from a table of (time, latitude, longitude)."""
    table = os.path.join(s.work, "points.csv")
    with open(table, "w") as f:
        f.write("lat,lon,alt,utc_d,utc_t\n")
        for when, lat, lon in points:
            f.write("%.6f,%.6f,10,%s,%s\n" % (lat, lon, when.strftime("%Y/%m/%d"), when.strftime("%H:%M:%S")))
    track = os.path.join(s.work, "track-%d.gpx" % len(points))
    subprocess.run(["gpsbabel", "-i", "unicsv", "-f", table, "-x", "transform,trk=wpt,del", "-o", "gpx", "-F", track],
                   check=True)
    return track


def browse(s, folder):
    app = s.launch("-browser", folder)
    browser = s.wait_front_window("^%s$" % re.escape(os.path.basename(folder)), min_width=800)
    photos.click_first_thumbnail(s, browser)
    s.key(browser, "ctrl+a")
    return app, browser


def told_counts(s):
    """The count the track run tells, its alert then closed."""
    label = s.wait_control(name=COUNT_MESSAGE, timeout=120)
    found = re.fullmatch(COUNT_MESSAGE, label.get_name())
    # Return goes to the alert once it is on the screen and has the focus: sent as soon
    # as its text was on the bus, it reached the browser, which the modal alert blocks.
    alert = window_on_screen(s, label, "the count's alert")
    s.activate(alert)
    s.key_until(alert, "Return", lambda: s.control(name=COUNT_MESSAGE) is None, "the count's alert to close")
    return int(found.group(1)), int(found.group(2))


def left_out_told(s, paths, placed):
    """The one notice of a track run naming each photo it set no position for (outside the
    track's time, or without a capture date) and none it placed; then closed."""
    unplaced = [os.path.basename(p) for p in paths if p not in placed]
    if not unplaced:
        return
    told = lambda: [c.get_name() for c in s.controls(None, role="label")
                    if "no position was set" in (c.get_name() or "")]
    notice = wait_until(told, 30, "the notice naming the photos given no position",
                        doomed=idle_before(s, told, "the notice"))
    assert len(notice) == 1, "more than one notice: %s" % notice
    for name in unplaced:
        assert "file %s " % name in notice[0], "%s not named: %s" % (name, notice[0])
    for p in placed:
        assert "file %s " % os.path.basename(p) not in notice[0], notice[0]
    dialogs = [w for w in s.app_windows() if "DIALOG" in s.window_type(w)]
    assert len(dialogs) == 1, "dialogs: %s" % [s.title(w) for w in dialogs]
    s.key(dialogs[0], "Return")
    wait_until(lambda: dialogs[0] not in s.app_windows(), 20, "the notice closed")


def apply_track(s, browser, title):
    s.menu(browser, "GPS", title)
    zone = s.wait_window("^Time Zone of the Camera$", 30)
    s.key(zone, "Return")  # the camera's clock was on GMT


def camera_folder_commands(s, count):
    # Each file is rewritten on its own, one ExifTool run apiece: the folder's size changes
    # nothing these commands do, so a dozen files stand for a camera's folder.
    dates = [START + timedelta(seconds=10 * i) for i in range(count)]
    folder, paths = folder_of(s, "camera", dates)
    originals = os.path.join(s.work, "originals")
    shutil.copytree(folder, originals)
    app, browser = browse(s, folder)

    # EXIF > Change EXIF...: the model typed into its field, written into every file.
    s.menu(browser, "EXIF", "Change EXIF…")
    dialog = s.wait_window("^Change EXIF$", 30)
    model = s.wait_control(dialog, name="Model", role="text")
    replace_text(s, model, "X", window=dialog, expect=False)
    before = changes(paths)
    s.press(s.wait_control(dialog, name="OK", role="push button"))
    wait_rewritten(paths, before, 300, "every file written by Change EXIF")
    without = []

    def every_model():
        without[:] = [r for r in tags(paths, "IFD0:Model") if r.get("IFD0:Model") != "X"]
        return not without
    try:
        wait_until(every_model, 30, "the model X in every file", interval=1.0,
                   doomed=idle_before(s, every_model, "the model X in every file"))
    except TimeoutError as e:
        raise TimeoutError("%s: %d of %d files have another (e.g. %s)" % (
            e, len(without), len(paths), without[:2])) from None

    # Edit > Undo Edit EXIF: every file has its original bytes again.
    # (Session.menu fails at once, naming it, when the item is disabled.)
    s.menu(browser, "Edit", "Undo Edit EXIF")
    wait_until(lambda: all(filecmp.cmp(p, os.path.join(originals, os.path.basename(p)), shallow=False)
                           for p in paths), 300, "the original bytes back")

    # Metadata > IPTC/XMP > Copy File Name to Caption.
    before = changes(paths)
    s.menu(browser, "Metadata", "IPTC/XMP", "Copy File Name to Caption")
    stems = [os.path.splitext(os.path.basename(p))[0] for p in paths]
    wait_rewritten(paths, before, 300, "every file written by Copy File Name to Caption")
    wait_until(lambda: [r.get("IPTC:Caption-Abstract") for r in tags(paths, "IPTC:Caption-Abstract")] == stems,
               30, "each file's name as its caption", interval=1.0)
    photos.quit_program(s, browser, app)


def cancelled_track(s, count):
    """GPS > Apply Track over a whole folder, its sheet's Cancel clicked while it runs: the
    run ends early, and the files positioned are those it counted. The folder is large
    enough that the run is still going when Cancel is pressed."""
    dates = [START + timedelta(seconds=10 * i) for i in range(count)]
    folder, paths = folder_of(s, "many", dates)
    app, browser = browse(s, folder)
    track = write_track(s, [(START - timedelta(minutes=1), 53.0, 8.0),
                            (START + timedelta(seconds=10 * count + 60), 53.5, 8.5)])
    s.menu(browser, "GPS", "Open GPS Track…")
    photos.open_track(s, track)
    apply_track(s, browser, "Apply Track")
    cancel = s.wait_control("^Apply Track$", name="Cancel", role="push button", timeout=60)
    s.press(cancel)
    done, processed = told_counts(s)
    assert processed < count, "the run went on to the end (%d of %d) after Cancel" % (processed, count)
    assert len(positioned(paths)) == done, "%d files have a position, the run set %d" % (len(positioned(paths)), done)
    photos.quit_program(s, browser, app)


def track_commands(s):
    # Points at 10:00, 10:10 and 11:00; photos at 10:05 (halfway), 10:30 (in the 50-minute
    # gap: only with interpolation), 09:00 (before the track) and one without a date.
    points = [(START, 53.0, 8.0), (START + timedelta(minutes=10), 53.2, 8.4), (START + timedelta(hours=1), 54.2, 9.4)]
    times = [timedelta(minutes=5), timedelta(minutes=30), timedelta(hours=-1), None]
    dates = [START + times[i % 4] if times[i % 4] is not None else None for i in range(10)]
    folder, paths = folder_of(s, "track", dates)
    track = write_track(s, points)
    app, browser = browse(s, folder)
    s.menu(browser, "GPS", "Open GPS Track…")
    photos.open_track(s, track)

    apply_track(s, browser, "Apply Track without Interpolation")
    done, processed = told_counts(s)
    halfway = [p for p, d in zip(paths, dates) if d == START + times[0]]
    assert (done, processed) == (len(halfway), 10), "told %d of %d" % (done, processed)
    assert positioned(paths) == halfway, positioned(paths)
    left_out_told(s, paths, halfway)
    for r in tags(halfway, "GPSLatitude", "GPSLongitude"):
        assert abs(r["GPS:GPSLatitude"] - 53.1) < 1e-5 and abs(r["GPS:GPSLongitude"] - 8.2) < 1e-5, r

    # The photos placed before are asked about once: Overwrite All.
    apply_track(s, browser, "Apply Track")
    s.press(s.wait_control(name="Overwrite All", role="push button", timeout=60))
    done, processed = told_counts(s)
    gap = [p for p, d in zip(paths, dates) if d == START + times[1]]
    assert (done, processed) == (len(halfway) + len(gap), 10), "told %d of %d" % (done, processed)
    left_out_told(s, paths, halfway + gap)
    for r in tags(gap, "GPSLatitude", "GPSLongitude"):  # 20 of the 50 minutes
        assert abs(r["GPS:GPSLatitude"] - 53.6) < 1e-5 and abs(r["GPS:GPSLongitude"] - 8.8) < 1e-5, r
    with_position = positioned(paths)

    # EXIF > Export KML File... and Export GPX File...: one placemark and one point for
    # each positioned photo; xmllint and gpsbabel read them.
    for title, name in (("Export KML File…", "photos.kml"), ("Export GPX File…", "photos.gpx")):
        path = os.path.join(s.work, name)
        s.menu(browser, "EXIF", title)
        panel = s.wait_window("Save|Export|kml|gpx", 30)
        s.key(panel, "ctrl+a")
        s.type(panel, path)
        s.key(panel, "Return")
        wait_until(lambda: os.path.exists(path) and os.path.getsize(path) > 0, 30, path)
        subprocess.run(["xmllint", "--noout", path], check=True)
        # One notice names each photo left out for want of a position, and no other.
        unplaced = [os.path.basename(p) for p in paths if p not in with_position]
        if unplaced:
            told = lambda: [c.get_name() for c in s.controls(None, role="label")
                            if "has no GPS position" in (c.get_name() or "")]
            notice = wait_until(told, 30, "the notice naming the photos without a position",
                                doomed=idle_before(s, told, "the notice"))
            assert len(notice) == 1, "more than one notice: %s" % notice
            for name in unplaced:
                assert name in notice[0], "%s not named: %s" % (name, notice[0])
            for p in with_position:
                assert os.path.basename(p) + " has no" not in notice[0], notice[0]
            dialogs = [w for w in s.app_windows() if "DIALOG" in s.window_type(w)]
            assert len(dialogs) == 1, "dialogs: %s" % [s.title(w) for w in dialogs]
            s.key(dialogs[0], "Return")
            wait_until(lambda: dialogs[0] not in s.app_windows(), 20, "the notice closed")
    kml = open(os.path.join(s.work, "photos.kml"), encoding="utf-8").read()
    assert kml.count("<Placemark") == len(with_position), "%d placemarks" % kml.count("<Placemark")
    out = subprocess.run(["gpsbabel", "-i", "gpx", "-f", os.path.join(s.work, "photos.gpx"), "-x",
                          "transform,wpt=trk,del", "-o", "unicsv", "-F", "-"],
                         check=True, capture_output=True, text=True).stdout
    assert len(out.strip().splitlines()) - 1 == len(with_position), out
    photos.quit_program(s, browser, app)


def date_commands(s):
    # Five files, the first and the last dated 400 s apart: the three between get the
    # straight line's dates.
    dates = [START, None, None, None, START + timedelta(seconds=400)]
    folder, paths = folder_of(s, "dates", dates)
    app, browser = browse(s, folder)
    s.menu(browser, "Metadata", "Dates", "Interpolate Missing EXIF Dates")
    wanted = [exif_date(START + timedelta(seconds=100 * i)) for i in range(5)]
    wait_until(lambda: [r.get("ExifIFD:DateTimeOriginal") for r in tags(paths, "ExifIFD:DateTimeOriginal")] == wanted,
               120, "the interpolated dates")
    for r in tags(paths[1:4], "XMP-exif:DateTimeOriginal"):
        assert r.get("XMP-exif:DateTimeOriginal") in wanted[1:4], r
    photos.quit_program(s, browser, app)


def journey():
    require_tools("exiftool", "xmllint", "gpsbabel")
    with Session(accessibility=True) as s:
        camera_folder_commands(s, 12)
        cancelled_track(s, 300 if full_size() else 30)
        track_commands(s)
        date_commands(s)


if __name__ == "__main__":
    main(journey)
