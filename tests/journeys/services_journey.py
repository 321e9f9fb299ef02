"""The Services other programs call over the session bus (gdbus call, file URIs), on a
folder of camera JPEGs with EXIF orientations 1, 6 and 8 and capture dates set by
ExifTool: OpenInOrdalith of three photos opens three image windows (xdotool sees their
titles); ShowInOrdalithBrowser of three photos of one folder, run as the desktop entry's
action runs it (ordalith-action service), opens three browsers there;
ShowInOrdalithSlideshow runs a show; RotateFileToExif (from the Services' file-manager
menu) leaves every photo upright, naming those upright already (status 3)
(ExifTool reads orientation 1, the sides of 6 and 8 swapped); SetFileDateToExifDate gives
each file its capture date as modification date (stat); RemoveMetadata shows no window and
takes the choices its dialog stores (a fresh installation's: EXIF, not XMP; ExifTool reads
them); a photo whose sides are no multiple of the JPEG block, whose turn would need the
user's word, is answered as a failure naming it and left byte for byte; CreateIconPreview
writes the file's
freedesktop thumbnail; Husker takes away a photo's AppleDouble resource fork. A photo another program
holds (flock) is waited for off the main thread: let go after 1 s it is turned, held for
on, every Service that changes files answers it in use within seconds, naming it, its
bytes and dates kept."""
import configparser
import datetime
import hashlib
import os
import re
import shlex
import struct
import subprocess
import time
import urllib.parse

from PIL import Image

import photos
from journey import Held, Session, bus_call, full_size, main, require_tools, sha256, wait_until

NAME = "com.quenbright.ordalith9"
ROOT = "/com/quenbright/ordalith9"
SERVICES = NAME + ".Services"
FREEDESKTOP = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "Resources", "freedesktop")
DESKTOP_ENTRY = os.path.join(FREEDESKTOP, "ordalith.desktop")
SERVICES_MENU = os.path.join(FREEDESKTOP, "ordalith-services.desktop")


def uris(paths):
    return "[%s]" % ", ".join("'file://%s'" % urllib.parse.quote(p) for p in paths)


def service(s, method, paths, timeout=900):
    result = subprocess.run(["gdbus", "call", "--session", "--dest", NAME, "--object-path", ROOT,
                             "--timeout", str(timeout), "--method", SERVICES + "." + method, uris(paths)],
                            env=s.env(), capture_output=True, text=True, timeout=timeout + 60)
    assert result.returncode == 0, "%s: %s" % (method, result.stderr)


def exif_lines(paths, *tags):
    """ExifTool's numeric values of the tags for each path, in one run."""
    out = subprocess.run(["exiftool", "-n", "-s3", "-f", *("-" + t for t in tags), *paths],
                         capture_output=True, text=True, timeout=600, check=True).stdout.split("\n")
    values = [line for line in out if line and not line.startswith("======") and "image files read" not in line]
    return [values[i * len(tags):(i + 1) * len(tags)] for i in range(len(paths))]


def apple_double(path, fork):
    """The photo's "._" companion holding a resource fork."""
    header = struct.pack(">IIxxxxxxxxxxxxxxxxH", 0x00051607, 0x00020000, 1)
    entry = struct.pack(">III", 2, len(header) + 12, len(fork))
    with open(os.path.join(os.path.dirname(path), "._" + os.path.basename(path)), "wb") as f:
        f.write(header + entry + fork)


def launch_desktop_action(s, action, paths, desktop_file=None, status=0):
    """Runs the desktop file's action over the paths as a launcher does: its Exec line
    split, %F replaced by the paths, the program named in it taken from the build's bin;
    the run must end with the status given."""
    entry = configparser.ConfigParser(interpolation=None)
    entry.optionxform = str
    entry.read(desktop_file or DESKTOP_ENTRY)
    argv = shlex.split(entry["Desktop Action " + action]["Exec"])
    argv = [os.path.join(os.path.dirname(s.program), argv[0])] + argv[1:]
    at = argv.index("%F")
    argv[at:at + 1] = paths
    result = subprocess.run(argv, env=s.env(), capture_output=True, text=True, timeout=900)
    assert result.returncode == status, "%s: status %d: %s" % (argv[:3], result.returncode, result.stderr)
    return result


def journey():
    require_tools("gdbus", "exiftool", "xdotool")
    count = 300 if full_size() else 24
    size = (1600, 1200) if full_size() else (320, 240)
    with Session(accessibility=True) as s:
        folder = os.path.join(s.home, "Pictures", "camera")
        names = photos.camera_folder(folder, count, size, distinct=6)
        paths = [os.path.join(folder, n) for n in names]
        # Orientations 1, 6, 8 in turn, and a capture date a day and a minute apart each.
        for start, orientation in ((1, 6), (2, 8)):
            subprocess.run(["exiftool", "-q", "-overwrite_original", "-n", "-Orientation=%d" % orientation,
                            *paths[start::3]], check=True, timeout=600)
        dates = [datetime.datetime(2019, 1, 1, 8, 0, 0) + datetime.timedelta(days=i, minutes=i) for i in range(count)]
        photos.set_capture_dates(folder, names, lambda i: dates[i].strftime("%Y:%m:%d %H:%M:%S"), s.dir)
        before = exif_lines(paths, "Orientation", "ImageWidth", "ImageHeight")

        # The first show would offer its enhancement of the slides first.
        s._keep_preference("ODSlideShowEnhanceWithVelcronDontShow", True)
        app = s.launch()
        s.run(["gdbus", "wait", "--session", "--timeout", "60", NAME], timeout=90)

        # Open: one image window per photo.
        service(s, "OpenInOrdalith", paths[:3])
        for name in names[:3]:
            s.wait_window("^%s" % re.escape(name), timeout=120)

        # Browser, as the desktop entry's action starts it (its launcher, the files for
        # %F): three browsers of the photos' folder.
        launch_desktop_action(s, "ShowInOrdalithBrowser", paths[3:6])
        wait_until(lambda: len(s.windows("^camera$")) >= 3 or None, 120, "three browsers of the folder")

        # Turned by EXIF, from the Services' menu of the file managers: upright, the sides
        # of 6 and 8 swapped.
        # The photos upright already are named as left as they were (status 3), no other.
        told = launch_desktop_action(s, "RotateFileToExif", paths, SERVICES_MENU, status=3).stderr
        for i, path in enumerate(paths):
            named = '"%s" was left as it was' % path in told
            assert named == (i % 3 == 0), "%s: %s in the answer: %s" % (path, "named" if named else "not named", told)
        after = exif_lines(paths, "Orientation", "ImageWidth", "ImageHeight")
        for path, (orientation, width, height), now in zip(paths, before, after):
            assert now[0] in ("1", "-"), "%s is still at orientation %s" % (path, now[0])
            expected = (height, width) if orientation in ("6", "8") else (width, height)
            with Image.open(path) as im:
                assert im.size == tuple(int(v) for v in expected), "%s: %s, not %s" % (path, im.size, expected)

        # A photo another program holds (a backup or sync tool's flock): the call's answer
        # waits while the program goes on answering other calls; let go after 1 s, the photo
        # is turned; held past the wait (5 s), the answer names it in use, its bytes kept.
        held = paths[0]
        subprocess.run(["exiftool", "-q", "-overwrite_original", "-n", "-Orientation=6", held], check=True, timeout=60)
        width, height = Image.open(held).size
        answered = lambda: "(false," in subprocess.run(  # noqa: E731
            ["gdbus", "call", "--session", "--dest", NAME, "--object-path", ROOT, "--timeout", "5", "--method",
             NAME + ".SlideshowIsRunning"], env=s.env(), capture_output=True, text=True, timeout=30).stdout
        with Held(held, 1):
            call = subprocess.Popen(["gdbus", "call", "--session", "--dest", NAME, "--object-path", ROOT, "--timeout",
                                     "60", "--method", SERVICES + ".RotateFileToExif", uris([held])],
                                    env=s.env(), stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
            time.sleep(0.3)
            assert call.poll() is None, "RotateFileToExif answered while the photo was held: %r" % (call.communicate(),)
            assert answered(), "the program stopped answering while a Service waited for a held photo"
        _, err = call.communicate(timeout=60)
        assert call.returncode == 0, "RotateFileToExif of a photo let go after 1 s: %s" % err
        assert Image.open(held).size == (height, width), "a photo let go after 1 s was not turned"
        subprocess.run(["exiftool", "-q", "-overwrite_original", "-n", "-Orientation=6", held], check=True, timeout=60)
        before_held = sha256(held)
        dated_held = os.stat(held).st_mtime_ns
        # Every Service that changes the file it is given, on the photo held throughout.
        with Held(held, 120):
            for method in ("RotateFileToExif", "SetFileDateToExifDate", "RemoveMetadata", "CreateIconPreview",
                           "Husker"):
                asked = time.monotonic()
                result = subprocess.run(["gdbus", "call", "--session", "--dest", NAME, "--object-path", ROOT,
                                         "--timeout", "20", "--method", SERVICES + "." + method, uris([held])],
                                        env=s.env(), capture_output=True, text=True, timeout=60)
                took = time.monotonic() - asked
                assert result.returncode != 0 and "in use by another program" in result.stderr \
                    and held in urllib.parse.unquote(result.stderr), \
                    "%s of a photo held throughout: %r" % (method, result.stderr)
                assert took < 15, "%s: the refusal of a held photo took %.1f s" % (method, took)
                assert sha256(held) == before_held, "%s wrote a photo another program held" % method
                assert os.stat(held).st_mtime_ns == dated_held, "%s changed the dates of a held photo" % method
        service(s, "RotateFileToExif", [held])

        # File dates from the capture dates.
        service(s, "SetFileDateToExifDate", paths)
        for path, date in zip(paths, dates):
            stamp = datetime.datetime.fromtimestamp(os.stat(path).st_mtime)
            assert abs((stamp - date).total_seconds()) < 1, "%s is dated %s, not %s" % (path, stamp, date)

        # Remove metadata: no window comes (a Service's caller meets none); the choices the
        # Remove Metadata dialog stores (a fresh installation's: EXIF, not XMP) apply to
        # every file.
        some = paths[:3]
        subprocess.run(["exiftool", "-q", "-overwrite_original", "-XMP:Title=journey", *some], check=True, timeout=120)
        result = bus_call(s, ROOT, SERVICES, "RemoveMetadata", uris(some), timeout=600)
        assert result.returncode == 0, "RemoveMetadata: %r" % result.stderr
        for path, (title, taken) in zip(some, exif_lines(some, "XMP:Title", "EXIF:DateTimeOriginal")):
            assert title == "journey" and taken == "-", "%s: XMP title %r, EXIF date %r" % (path, title, taken)

        # With the EXIF chosen the pixels are turned by the orientation first: a photo whose
        # sides are no multiple of the JPEG block would need the user's word for its turn,
        # which a script cannot give: the answer is a failure naming it, at once and with no
        # window, and the photo stays byte for byte.
        odd = os.path.join(folder, "odd sides.jpg")
        photos.marked_picture(641, 481, 7).save(odd, quality=90)
        subprocess.run(["exiftool", "-q", "-overwrite_original", "-n", "-Orientation=6", "-Artist=journey", odd],
                       check=True, timeout=60)
        before_odd = sha256(odd)
        result = bus_call(s, ROOT, SERVICES, "RemoveMetadata", uris([odd]), timeout=600)
        assert result.returncode != 0 and "odd sides.jpg" in result.stderr and "a script cannot give" in result.stderr, \
            "RemoveMetadata of a photo whose turn needs a word: %r" % result.stderr
        assert sha256(odd) == before_odd, "a turn not made let the removal change the photo"

        # Icon and preview: the freedesktop thumbnail of the file.
        service(s, "CreateIconPreview", paths[6:7])
        uri = "file://" + urllib.parse.quote(paths[6])
        thumbnail = os.path.join(s.home, ".cache", "thumbnails", "large", hashlib.md5(uri.encode()).hexdigest() + ".png")
        wait_until(lambda: os.path.exists(thumbnail) or None, 60, "the photo's thumbnail")

        # Resource fork: the "._" companion goes.
        apple_double(paths[7], b"resource fork bytes" * 10)
        companion = os.path.join(folder, "._" + names[7])
        service(s, "Husker", paths[7:8])
        wait_until(lambda: not os.path.exists(companion) or None, 60, "the resource fork removed")

        # The slide show of them all fills the screen.
        service(s, "ShowInOrdalithSlideshow", paths[:5])
        wait_until(lambda: "(true," in subprocess.run(
            ["gdbus", "call", "--session", "--dest", NAME, "--object-path", ROOT, "--method",
             NAME + ".SlideshowIsRunning"], env=s.env(), capture_output=True, text=True).stdout or None,
            60, "the slide show running")
        assert app.poll() is None, "the program ended during the journey"


if __name__ == "__main__":
    main(journey)
