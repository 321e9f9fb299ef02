"""A caption written into large TIFFs by `ordalith-action stampcaption` (the server's
SetFileIptc), beside exiftool writing the same caption: the server's peak resident memory
over what it held before the call (its high-water mark reset first), and exiftool's peak
as a process, the two in turn, RUNS times (5 by default), medians. The pictures are
6,000 x 4,000 at 16 bits, RGB and CMYK, uncompressed in strips of 128 rows (libvips).
A metadata write carries the strips as they are: the goal is at most one copy of the
file's pixels (the check that every page reads whole decodes them once).

    dbus-run-session -- /usr/bin/python3 bench/metadata_write.py build/release/bin
"""

import os
import shutil
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "Scripting"))
import bus_support  # noqa: E402

BIN = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build/release/bin")
RUNS = int(os.environ.get("RUNS", "5"))


def status_mib(pid, field):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith(field):
                return int(line.split()[1]) / 1024
    return 0


def make_tiff(path, bands, interpretation):
    names = []
    for band in range(bands):
        name = "%s.%d.v" % (path, band)
        subprocess.run(["vips", "gaussnoise", name, "6000", "4000", "--mean", str(28000 + 8000 * band),
                        "--sigma", "9000"], check=True)
        names.append(name)
    subprocess.run(["vips", "bandjoin", " ".join(names), path + ".j.v"], check=True)
    subprocess.run(["vips", "cast", path + ".j.v", path + ".c.v", "ushort"], check=True)
    subprocess.run(["vips", "copy", path + ".c.v", path + ".i.v", "--interpretation", interpretation], check=True)
    subprocess.run(["vips", "tiffsave", path + ".i.v", path], check=True)
    for name in names + [path + ".j.v", path + ".c.v", path + ".i.v"]:
        os.remove(name)


work, env = bus_support.private_home("od-bench-metadata-")
app = bus_support.start_program(BIN, env, work)
try:
    subprocess.run(["gdbus", "wait", "--session", "--timeout", "120", bus_support.NAME], env=env, check=True)
    time.sleep(2)
    print("load average: %s, runs: %d, medians" % (" ".join(open("/proc/loadavg").read().split()[:3]), RUNS))
    for kind, bands, interpretation in (("16-bit RGB", 3, "rgb16"), ("16-bit CMYK", 4, "cmyk")):
        source = os.path.join(work, "source.tif")
        make_tiff(source, bands, interpretation)
        pixels = 6000 * 4000 * bands * 2 / 1048576
        ours, theirs, wall, peer_wall = [], [], [], []
        for run in range(RUNS):
            target = os.path.join(work, "o%d.tif" % run)
            shutil.copy(source, target)
            with open("/proc/%d/clear_refs" % app.pid, "w") as f:
                f.write("5")
            before = status_mib(app.pid, "VmRSS:")
            start = time.time()
            r = subprocess.run([os.path.join(BIN, "ordalith-action"), "stampcaption", "--caption", "Harbour at dawn",
                                target], env=env, cwd=work, capture_output=True, text=True)
            wall.append(time.time() - start)
            if r.returncode != 0:
                sys.exit("stampcaption failed: %s" % r.stderr)
            ours.append(status_mib(app.pid, "VmHWM:") - before)
            shutil.copy(source, target)
            start = time.time()
            t = subprocess.run(["/usr/bin/time", "-f", "%M", "exiftool", "-q", "-overwrite_original",
                                "-IPTC:Caption-Abstract=Harbour at dawn", target], capture_output=True, text=True)
            peer_wall.append(time.time() - start)
            theirs.append(int(t.stderr.split()[-1]) / 1024)
            os.remove(target)
        os.remove(source)
        peak, peer = statistics.median(ours), statistics.median(theirs)
        print("== caption into a 6000 x 4000 %s TIFF (%.0f MiB of pixels)" % (kind, pixels))
        print("ordalith: +%.0f MiB, %.2f s; exiftool: %.0f MiB, %.2f s" %
              (peak, statistics.median(wall), peer, statistics.median(peer_wall)))
        print("peak ordalith / the picture's pixels: %.2f (goal at most 1.3 where the bitmap is the file's samples)"
              % (peak / pixels))
finally:
    bus_support.end_program(app)
    shutil.rmtree(work, ignore_errors=True)
