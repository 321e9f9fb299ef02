"""The image window's EXIF and GPS menus on a Pillow JPEG: the capture date is changed in
the EXIF editor (the file is written and read again into the window), the position typed
into the GPS position dialog and the picture saved; ExifTool reads both back. Then the
window's own file is geotagged from a GPX track: ExifTool's geotagging of a copy is the
oracle, and the window holds the new position (the dialog offers it, and a save after
it keeps it instead of writing the typed one back). A replacement declined at its
question leaves the position; GPS > Remove GPS Position and a save leave no GPS group."""

import os
import time
import shutil
import subprocess
from datetime import datetime, timedelta, timezone

from PIL import Image

from journey import Session, idle_doom, is_showing, main, replace_text, require_tools, sha256, wait_until
from photos import editor_loaded, editor_table, exif, open_track

NEW_DATE = "2021:06:07 08:09:10"
TYPED = (53.075123, -8.807123)


def position(path):
    values = exif(path, "GPSLatitude", "GPSLongitude")
    return len(values) == 2 and tuple(float(v) for v in values)


def write_track(path):
    """A fix every 10 s for two minutes around the new capture date, heading north-east."""
    taken = datetime.strptime(NEW_DATE, "%Y:%m:%d %H:%M:%S").replace(tzinfo=timezone.utc)
    points = []
    for t in range(-60, 61, 10):
        when = (taken + timedelta(seconds=t)).strftime("%Y-%m-%dT%H:%M:%SZ")
        points.append('<trkpt lat="%.7f" lon="%.7f"><ele>12</ele><time>%s</time></trkpt>'
                      % (48.1 + 0.0001 * t, 11.5 + 0.00013 * t, when))
    with open(path, "w") as f:
        f.write('<?xml version="1.0" encoding="UTF-8"?>\n<gpx version="1.1" creator="journey" '
                'xmlns="http://www.topografix.com/GPX/1/1"><trk><trkseg>%s</trkseg></trk></gpx>\n' % "".join(points))


def shown_buttons(s, name):
    """The buttons of the name on the screen (closed dialogs keep theirs, hidden)."""
    return [c for c in s.controls(name="^%s$" % name, role="push button") if is_showing(c)]


def wait_button(s, name):
    return wait_until(lambda: (shown_buttons(s, name) or [None])[0], 30, "the button " + name, interval=0.1)


def gps_dialog(s, win):
    s.menu(win, "GPS", "Add or Edit GPS Position…")
    return s.wait_window("^GPS Position$", 30)


def save(s, win, path):
    before = sha256(path)
    s.key(win, "ctrl+s")
    # Only metadata changed: the save writes it into the file, no JPEG options asked.
    wait_until(lambda: sha256(path) != before, 60, "the saved file", doomed=idle_doom(
        lambda: sha256(path) == before, lambda: "the program is idle with the file as it was (its windows: %s)" % (
            [s.title(w) for w in s.app_windows()],), looks=3))


def save_again(s, win, path, changed=True):
    """File > Save of a picture whose bytes may come out the same: waits for the new file.
    A window with nothing unsaved (changed False: the last step changed nothing) writes
    nothing: then the file must stay as it is and no options are asked."""
    before = os.stat(path).st_mtime_ns
    if not changed:
        s.key(win, "ctrl+s")
        time.sleep(1)
        assert not s.windows("JPEG"), "an unchanged picture's save asked for the JPEG options"
        assert os.stat(path).st_mtime_ns == before, "an unchanged picture's save rewrote the file"
        return
    s.key(win, "ctrl+s")
    wait_until(lambda: os.stat(path).st_mtime_ns != before, 60, "the saved file", doomed=idle_doom(
        lambda: os.stat(path).st_mtime_ns == before,
        lambda: "the program is idle with the file as it was (its windows: %s)" % (
            [s.title(w) for w in s.app_windows()],), looks=3))


def journey():
    require_tools("exiftool")
    with Session(accessibility=True) as s:
        path = os.path.join(s.work, "pic.jpg")
        picture = Image.new("RGB", (320, 240), (90, 120, 200))
        picture.paste((255, 0, 0), (0, 0, 40, 30))
        picture.save(path, quality=92)
        subprocess.run(["exiftool", "-q", "-overwrite_original", "-DateTimeOriginal=2020:01:02 03:04:05", path],
                       check=True)

        s.launch(path)
        win = s.wait_window(r"^pic\.jpg")

        # EXIF > EXIF Editor...: the date's row found by typing its tag, its value retyped.
        s.menu(win, "EXIF", "EXIF Editor…")
        dialog = s.wait_window("^Edit EXIF$", 60)
        wait_until(lambda: editor_loaded(s, dialog), 60, "the editor's tags")
        editor_table(s, dialog)
        s.type(dialog, "DateTimeOriginal")
        s.key(dialog, "Right", "Right", "F2", "ctrl+a")
        s.type(dialog, NEW_DATE)
        s.key(dialog, "Return")  # the value is entered
        s.press(s.wait_control("^Edit EXIF$", name="OK", role="push button"))
        s.wait_no_window("^Edit EXIF$")
        wait_until(lambda: exif(path, "DateTimeOriginal") == [NEW_DATE], 30, "the new date")

        # GPS > Add or Edit GPS Position...: latitude north, longitude west; then File > Save.
        dialog = gps_dialog(s, win)
        for field, value in (("Latitude:", "%.7f" % TYPED[0]), ("Longitude:", "%.7f" % abs(TYPED[1]))):
            replace_text(s, s.wait_control("^GPS Position$", name=field, role="spin button"), value,
                         window=dialog, expect=False)
        s.key(dialog, "Tab")
        s.press(s.wait_control("^GPS Position$", name="OK", role="push button"))
        s.wait_no_window("^GPS Position$")
        assert not position(path), "the position reached the file before the save"
        save(s, win, path)
        lat, lon = wait_until(lambda: position(path), 30, "the saved position")
        assert abs(lat - TYPED[0]) < 1e-6 and abs(lon - TYPED[1]) < 1e-6, "position %s, %s" % (lat, lon)
        # The date the editor wrote survived the save: the window had read the file again.
        assert exif(path, "DateTimeOriginal") == [NEW_DATE], exif(path, "DateTimeOriginal")
        with Image.open(path) as im:
            assert im.size == (320, 240), im.size
            r, g, b = im.convert("RGB").getpixel((20, 15))  # the marked corner stays where it was
            assert r > 200 and g < 60 and b < 60, (r, g, b)

        # The window's own file geotagged: GPS > Open GPS Track..., then GPS > Apply Track.
        track = os.path.join(s.work, "track.gpx")
        write_track(track)
        oracle = os.path.join(s.work, "oracle.jpg")
        shutil.copy(path, oracle)
        subprocess.run(["exiftool", "-q", "-overwrite_original", "-geotag", track, oracle], check=True)
        expected = position(oracle)
        assert expected and abs(expected[0] - TYPED[0]) > 1, "the oracle kept the typed position"

        s.menu(win, "GPS", "Open GPS Track…")
        open_track(s, track)
        s.menu(win, "GPS", "Apply Track")
        zone = s.wait_window("^Time Zone of the Camera$", 30)
        s.key(zone, "Return")  # the camera's clock was on GMT
        s.press(wait_button(s, "Overwrite"))  # the typed position
        wait_until(lambda: position(path) and abs(position(path)[0] - TYPED[0]) > 1, 60, "the track's position")
        got = position(path)
        assert abs(got[0] - expected[0]) < 1e-5 and abs(got[1] - expected[1]) < 1e-5, \
            "geotagged %s, ExifTool says %s" % (got, expected)
        s.press(wait_button(s, "OK"))  # the count's alert
        wait_until(lambda: not shown_buttons(s, "OK"), 30, "the count's alert to close")

        # The window holds what the track wrote: the dialog offers it, and its OK (with
        # the question before a position is overwritten) and a save keep it; a window
        # still holding the typed position would write that back.
        dialog = gps_dialog(s, win)
        s.press(s.wait_control("^GPS Position$", name="OK", role="push button"))
        s.wait_no_window("^GPS Position$")
        s.press(wait_button(s, "Overwrite"))
        save(s, win, path)
        final = wait_until(lambda: position(path), 30, "the position after the save")
        assert abs(final[0] - expected[0]) < 1e-5 and abs(final[1] - expected[1]) < 1e-5, \
            "after the save %s, the track gave %s" % (final, expected)
        assert exif(path, "DateTimeOriginal") == [NEW_DATE]

        # A new position typed, but its question answered Cancel: the window keeps the
        # track's position, and a save writes that one.
        dialog = gps_dialog(s, win)
        replace_text(s, s.wait_control("^GPS Position$", name="Latitude:", role="spin button"), "10.5",
                     window=dialog, expect=False)
        s.key(dialog, "Tab")
        s.press(s.wait_control("^GPS Position$", name="OK", role="push button"))
        s.wait_no_window("^GPS Position$")
        s.press(wait_button(s, "Cancel"))
        wait_until(lambda: not shown_buttons(s, "Cancel"), 30, "the question to close")
        save_again(s, win, path, changed=False)
        kept = position(path)
        assert kept and abs(kept[0] - expected[0]) < 1e-5 and abs(kept[1] - expected[1]) < 1e-5, \
            "after a declined replacement %s, the track gave %s" % (kept, expected)

        # GPS > Remove GPS Position, saved: no GPS group is left, the other EXIF stays.
        s.menu(win, "GPS", "Remove GPS Position")
        save_again(s, win, path)
        groups = subprocess.run(["exiftool", "-G", "-s", path], check=True, capture_output=True,
                                text=True).stdout
        assert "[GPS]" not in groups, groups
        assert exif(path, "DateTimeOriginal") == [NEW_DATE]


if __name__ == "__main__":
    main(journey)
