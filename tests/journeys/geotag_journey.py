"""Geotagging from the browser's menus: 20 Pillow JPEGs taken 97 s apart, a GPX track with
a fix every 10 s; the track is opened and applied through the GPS menu, then the files
are exported as KML and GPX through the EXIF menu. ExifTool's own geotagging of copies is
the oracle for the written positions; xmllint checks both exports, whose coordinates must
be those of the files."""

import os
import re
import shutil
import subprocess
import xml.etree.ElementTree as ET
from datetime import datetime, timedelta, timezone

from PIL import Image

from journey import Session, main, require_tools, wait_until
from photos import click_first_thumbnail, open_track

START = datetime(2024, 5, 1, 10, 0, 0, tzinfo=timezone.utc)
PHOTOS, PHOTO_STEP, FIX_STEP = 20, 97, 10


def position(seconds):
    """The logger's position at a moment: a path north-east from Bremen with a bend."""
    return 53.07 + 0.00011 * seconds, 8.80 + 0.00017 * seconds + 0.00000004 * seconds * seconds


def write_track(path):
    points = []
    for t in range(-30, PHOTOS * PHOTO_STEP + 40, FIX_STEP):
        lat, lon = position(t)
        when = (START + timedelta(seconds=t)).strftime("%Y-%m-%dT%H:%M:%SZ")
        points.append('<trkpt lat="%.7f" lon="%.7f"><ele>%d</ele><time>%s</time></trkpt>' % (lat, lon, 10 + t // 100, when))
    with open(path, "w") as f:
        f.write('<?xml version="1.0" encoding="UTF-8"?>\n<gpx version="1.1" creator="journey" '
                'xmlns="http://www.topografix.com/GPX/1/1"><trk><trkseg>%s</trkseg></trk></gpx>\n' % "".join(points))


def make_photos(folder):
    os.makedirs(folder)
    paths = []
    for i in range(PHOTOS):
        path = os.path.join(folder, "photo_%02d.jpg" % i)
        im = Image.new("RGB", (320, 240), (40 + 10 * i, 120, 200))
        im.paste((255, 0, 0), (0, 0, 40, 30))  # the marked corner
        im.save(path, quality=90)
        paths.append(path)
    # The camera's clock, in UTC, as DateTimeOriginal.
    # One ExifTool run for all the files, each its own command (-execute).
    args = []
    for i, path in enumerate(paths):
        when = (START + timedelta(seconds=i * PHOTO_STEP)).strftime("%Y:%m:%d %H:%M:%S")
        args += ["-DateTimeOriginal=" + when, path, "-execute"]
    argfile = os.path.join(os.path.dirname(folder), "dates.args")
    with open(argfile, "w") as f:
        f.write("\n".join(args) + "\n")
    subprocess.run(["exiftool", "-@", argfile, "-common_args", "-q", "-overwrite_original"], check=True)
    os.remove(argfile)
    return paths


def positions_of(paths):
    out = subprocess.run(["exiftool", "-n", "-j", "-GPSLatitude", "-GPSLongitude", *paths],
                         check=True, capture_output=True, text=True).stdout
    import json
    return {os.path.basename(r["SourceFile"]): (r.get("GPSLatitude"), r.get("GPSLongitude")) for r in json.loads(out)}


def same_places(found, wanted, what):
    assert len(found) == len(wanted), "%s: %d places, %d files" % (what, len(found), len(wanted))
    for (a, b), (c, d) in zip(found, wanted):
        assert abs(a - c) < 1e-5 and abs(b - d) < 1e-5, "%s: %s, the file has %s" % (what, (a, b), (c, d))


def menu_command(s, window, menu_key, item_key):
    """A command of the browser's menu bar by its mnemonics."""
    s.key(window, "alt+" + menu_key)
    s.key(None, item_key)


def save_in_panel(s, path, command):
    """Chooses the command once; its save panel shows, or the journey fails. Saves there."""
    pattern = "Save|Export|kml|gpx"
    command()
    panel = s.wait_window(pattern, 30)
    s.key(panel, "ctrl+a")
    s.type(panel, path)
    s.key(panel, "Return")
    wait_until(lambda: os.path.exists(path) and os.path.getsize(path) > 0, 30, path)


def journey():
    require_tools("exiftool", "xmllint")
    with Session() as s:
        folder = os.path.join(s.home, "Pictures", "geo")
        photos = make_photos(folder)
        track = os.path.join(s.work, "track.gpx")
        write_track(track)
        # The oracle: ExifTool geotags copies from the same track.
        oracle_folder = os.path.join(s.work, "oracle")
        shutil.copytree(folder, oracle_folder)
        subprocess.run(["exiftool", "-q", "-overwrite_original", "-geotag", track, oracle_folder], check=True)
        expected = positions_of(sorted(os.path.join(oracle_folder, n) for n in os.listdir(oracle_folder)))

        s.launch("-browser", folder)
        browser = s.wait_front_window("^geo$", min_width=800)
        click_first_thumbnail(s, browser)
        s.key(browser, "ctrl+a")

        # GPS > Open GPS Track...: the panel, then the track window with its points.
        menu_command(s, browser, "g", "o")
        open_track(s, track)

        # GPS > Apply Track: the camera's clock was on GMT, then the count.
        before = set(s.app_windows())
        menu_command(s, browser, "g", "t")
        zone = s.wait_window("^Time Zone of the Camera$", 30)
        s.key(zone, "Return")
        # The program runs ExifTool once per file: 20 of them took 44 s on a loaded machine.
        wait_until(lambda: all(v[0] is not None for v in positions_of(photos).values()), 240, "the positions",
                   interval=1.0)
        got = positions_of(photos)
        for name, (lat, lon) in expected.items():
            assert got[name][0] is not None, name + " has no position"
            assert abs(got[name][0] - lat) < 1e-5 and abs(got[name][1] - lon) < 1e-5, \
                "%s: %s, ExifTool says %s" % (name, got[name], (lat, lon))
        # The count's alert: answered, and gone before the next command's keys.
        # It carries the program's name as its title; a progress window that comes and goes
        # while the files are written is not it.
        alerts = wait_until(lambda: [w for w in set(s.app_windows()) - before
                                     if re.fullmatch("Ordalith", s.title(w))], 60, "the count's alert")
        s.key(alerts[0], "Return")
        wait_until(lambda: alerts[0] not in s.app_windows(), 30, "the count's alert to close")

        # EXIF > Export KML File... and Export GPX File...
        kml = os.path.join(s.work, "photos.kml")
        save_in_panel(s, kml, lambda: menu_command(s, browser, "x", "k"))
        gpx = os.path.join(s.work, "photos.gpx")
        save_in_panel(s, gpx, lambda: menu_command(s, browser, "x", "x"))
        for path in (kml, gpx):
            subprocess.run(["xmllint", "--noout", path], check=True)

        # The exports hold the files' positions.
        wanted = sorted(got.values())
        text = open(kml, encoding="utf-8").read()
        placemarks = sorted((float(b), float(a)) for a, b in
                            re.findall(r"<coordinates>\s*([-0-9.]+),([-0-9.]+)", text))
        same_places(placemarks, wanted, "KML")
        points = [e for e in ET.parse(gpx).iter() if e.tag.endswith("trkpt") or e.tag.endswith("wpt")]
        same_places(sorted((float(p.get("lat")), float(p.get("lon"))) for p in points), wanted, "GPX")

if __name__ == "__main__":
    main(journey)
