"""The roads that write a file's IPTC and XMP from outside the program, through the real
program on a session bus of its own: the bus method that writes a file's record, the
workflow action that stamps fields and the command line's XMP export. Each starts from a
photo whose IPTC and XMP ExifTool wrote (1,200 keywords, some holding ";" or ",", a UTF-8
caption, by-line, city, copyright and title, each in IPTC and in its XMP mirror; the
envelope and news-photo records; the date and time created, in XMP with its zone; a
location in IPTC and IPTC Core; Photoshop resources beside the IPTC (a URL, a copyright
flag, the global light angles); a 60,000-byte JPEG comment); after it, ExifTool must
read the same tags except the fields given, and those alike in IPTC and XMP. A file of
5,000 keywords, more than a list holds, is read with a failure saying the list was cut.
A photo locked while ExifTool writes its copy keeps its bytes; a TIFF rewritten in place
by a pixel action keeps its Photoshop resources.

Run as: dbus-run-session -- python3 metadata_check.py BIN_DIR SOURCE_DIR
The roads are enumerated from what defines them: every method of the program's
introspection whose name writes a file's IPTC (Set...Iptc), every stampcaption option of
the action table (AutomatorSources/ODAutomatorActions.cpp); a member without a row here
fails.
"""
import json
import os
import re
import subprocess
import sys
import threading
import time

from PIL import Image

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import bus_support  # noqa: E402
from bus_support import NAME, PATH  # noqa: E402

BIN = sys.argv[1]
SOURCE = sys.argv[2]
work, env = bus_support.private_home("od-metadata-")
check = bus_support.Checks()
serial = [0]

KEYWORDS = ["word%04d" % i for i in range(1200)]
KEYWORDS[7] = "rock;roll"
KEYWORDS[9] = "Smith, John"
KEYWORDS[11] = "back\\slash"
KEYWORDS[1] = "Łódź ☀"
STAMPS = {"XMP-x:XMPToolkit", "SourceFile"}
COMMENT = "".join(chr(97 + i % 26) for i in range(60000))
ENVELOPE = ["-IPTC:Destination=Desk", "-IPTC:ServiceIdentifier=SVC", "-IPTC:EnvelopeNumber=00000042",
            "-IPTC:ProductID=P1", "-IPTC:EnvelopePriority=5", "-IPTC:DateSent=2025:06:02",
            "-IPTC:TimeSent=08:00:00+02:00", "-IPTC:UniqueObjectName=UNO-1-of-the-fixture",
            "-IPTC:IPTCImageWidth=32", "-IPTC:IPTCImageHeight=24",
            "-IPTC:DateCreated=2025:06:01", "-IPTC:TimeCreated=10:11:12+02:00",
            "-XMP-photoshop:DateCreated=2025:06:01 10:11:12+02:00",
            "-IPTC:Sub-location=Hall", "-XMP-iptcCore:Location=Hall",
            "-Photoshop:URL=http://x.y", "-Photoshop:CopyrightFlag=True", "-Photoshop:GlobalAngle=45",
            "-Photoshop:GlobalAltitude=20"]


def photo(keywords=KEYWORDS):
    serial[0] += 1
    path = os.path.join(work, "p%d.jpg" % serial[0])
    Image.new("RGB", (32, 24), (90, 120, 200)).save(path, "JPEG", quality=90)
    sep = "\x1f"
    args = path + ".args"
    with open(path + ".comment", "w") as f:
        f.write(COMMENT)
    with open(args, "w") as f:
        f.write("-m\n-overwrite_original\n-sep\n%s\n-IPTC:CodedCharacterSet=UTF8\n" % sep)
        f.write("-IPTC:Keywords=%s\n-XMP-dc:Subject=%s\n" % (sep.join(keywords), sep.join(keywords)))
        for iptc, xmp, value in FIXTURE:
            f.write("-%s=%s\n-%s=%s\n" % (iptc, value, xmp, value))
        f.write("".join(line + "\n" for line in ENVELOPE))
        f.write("-Comment<=%s.comment\n" % path)
    subprocess.run(["exiftool", "-q", "-@", args, path], check=True)
    os.remove(args)
    os.remove(path + ".comment")
    return path


FIXTURE = [("IPTC:Caption-Abstract", "XMP-dc:Description", "Élan vital — 日本"),
           ("IPTC:By-line", "XMP-dc:Creator", "Ann Author"),
           ("IPTC:City", "XMP-photoshop:City", "Lyon"),
           ("IPTC:CopyrightNotice", "XMP-dc:Rights", "© Ann"),
           ("IPTC:ObjectName", "XMP-dc:Title", "Old title")]


def tags(path):
    # -m: ExifTool reads no more than 1,000 items of an XMP list without it.
    out = subprocess.run(["exiftool", "-m", "-j", "-a", "-G1", "-struct", "-IPTC:All", "-XMP:All", "-Photoshop:All",
                          "-File:Comment", path], capture_output=True, text=True, check=True)
    found = json.loads(out.stdout)[0]
    return {k: v for k, v in found.items() if k not in STAMPS}


def as_list(value):
    if value is None:
        return []
    return [str(v) for v in value] if isinstance(value, list) else [str(value)]


def changed(before, after):
    return {k for k in set(before) | set(after) if before.get(k) != after.get(k)}


def judge(road, before, after, given, also=()):
    """given: {(iptc tag, xmp tag): expected list, or a pair of lists for the IPTC and the
    XMP tag}. Only those tags (and the tags also named) changed, to the expected values."""
    names = {t for pair in given for t in pair} | set(also)
    stray = {k: (str(before.get(k))[:60], str(after.get(k))[:60]) for k in changed(before, after) - names}
    check(not stray, "%s changes only the fields given: %s" % (road, stray))
    for (iptc, xmp), expected in given.items():
        inIPTC, inXMP = expected if isinstance(expected, tuple) else (expected, expected)
        check(as_list(after.get(iptc)) == inIPTC and as_list(after.get(xmp)) == inXMP,
              "%s: %s and %s are %s: %s / %s" % (road, iptc, xmp, expected[:3], as_list(after.get(iptc))[:3],
                                                 as_list(after.get(xmp))[:3]))


def gvariant(texts):
    return "@as [" + ", ".join(json.dumps(t) for t in texts) + "]"


def bus(method, *args):
    seconds = bus_support.CALL_SECONDS
    out = subprocess.run(["gdbus", "call", "--session", "--dest", NAME, "--object-path", PATH, "--timeout",
                          str(seconds), "--method", NAME + "." + method, *args], env=env, capture_output=True,
                         text=True, timeout=seconds + 30)
    if out.returncode != 0 and "Timeout was reached" in out.stderr:
        raise RuntimeError("%s %s was not answered within %d s" % (method, " ".join(args)[:200], seconds))
    return out.returncode, out.stdout.strip(), out.stderr.strip()


def get_list(path):
    rc, out, err = bus("GetFileIptc", "file://" + path)
    m = re.match(r"^\((?:@as )?(\[.*\]), int16 (-?\d+), (.*)\)$", out, re.S)
    if rc or not m:
        return None
    return eval(m.group(1), {})


def set_list(path, entries):
    rc, out, err = bus("SetFileIptc", "file://" + path, gvariant(entries))
    m = re.search(r"int16 (-?\d+), (.*)\)$", out, re.S)
    return (int(m.group(1)), eval(m.group(2), {})) if m else (None, out + err)


def action(*args):
    return subprocess.Popen([os.path.join(BIN, "ordalith-action"), *args], env=env, cwd=work,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)


def done(process):
    out, err = process.communicate(timeout=300)
    return process.returncode, out, err


def sha(path):
    with open(path, "rb") as f:
        return hash(f.read())


app = bus_support.start_program(BIN, env, work)
try:
    subprocess.run(["gdbus", "wait", "--session", "--timeout", "120", NAME], env=env, check=True)
    KW = ("IPTC:Keywords", "XMP-dc:Subject")

    # The bus roads, found in the program's own description.
    xml = subprocess.run(["gdbus", "introspect", "--xml", "--session", "--dest", NAME, "--object-path", PATH],
                         env=env, capture_output=True, text=True, timeout=60).stdout
    bus_writers = sorted(m for m in re.findall(r'<method name="(\w+)">', xml) if re.match(r"Set\w*Iptc$", m))
    bus_roads = {}

    def set_file_iptc():
        # A round trip: what GetFileIptc answers, written back with the city changed.
        path = photo()
        before = tags(path)
        entries = get_list(path)
        check(entries is not None and len(entries) == 34, "GetFileIptc answers 34 entries: %r" % (entries,))
        if entries is None:
            return
        entries[10] = "Kraków"
        error, text = set_list(path, entries)
        check(error == 0, "SetFileIptc of the round trip: %s %r" % (error, text))
        judge("SetFileIptc round trip", before, tags(path), {("IPTC:City", "XMP-photoshop:City"): ["Kraków"]})
        check(get_list(path)[17] == entries[17], "a second GetFileIptc answers the same keyword list")
        # Only some fields, the others named after "keep": the caption and the keywords.
        path = photo()
        before = tags(path)
        entries = [""] * 34
        entries[0] = "Nouvelle légende"
        entries[17] = "one\\;two;three"
        error, text = set_list(path, entries + ["keep"] + [str(i) for i in range(34) if i not in (0, 17)])
        check(error == 0, "SetFileIptc with fields kept: %s %r" % (error, text))
        judge("SetFileIptc with fields kept", before, tags(path),
              {("IPTC:Caption-Abstract", "XMP-dc:Description"): ["Nouvelle légende"], KW: ["one;two", "three"]})
        # More keywords than a list takes: refused, nothing written.
        path = photo()
        was = sha(path)
        entries = get_list(path)
        entries[17] = "".join("k%d;" % i for i in range(5000))
        error, text = set_list(path, entries)
        check(error not in (0, None) and "nothing was written" in text and sha(path) == was,
              "5,000 keywords refused, the file as it was: %s %r" % (error, text))

    ROWS = {"SetFileIptc": set_file_iptc}
    check(bus_writers == sorted(ROWS), "every bus method writing a file's IPTC has its row: %s" % bus_writers)
    for name in bus_writers:
        if name in ROWS:
            ROWS[name]()

    # A photo locked (its owner's write permission taken away) while ExifTool writes its
    # copy: the copy never takes the photo's place, and the call says it was not written.
    def exiftool_runs():
        for pid in filter(str.isdigit, os.listdir("/proc")):
            try:
                with open("/proc/%s/cmdline" % pid, "rb") as f:
                    if b"exiftool" not in f.read():
                        continue
                parent = int(pid)
                while parent > 1 and parent != app.pid:
                    with open("/proc/%d/stat" % parent) as f:
                        parent = int(f.read().rsplit(")", 1)[1].split()[1])
                if parent == app.pid:
                    return True
            except (OSError, ValueError, IndexError):
                continue
        return False

    # A quick machine may end the whole call between two looks for the tool: such a try
    # proves nothing either way and is made again, on a fresh photo.
    for _attempt in range(5):
        path = photo()
        with open(path, "rb") as f:
            was = f.read()
        answer = []
        caller = threading.Thread(target=lambda: answer.append(bus("RebuildExifPreview", "'file://%s'" % path)))
        caller.start()
        deadline = time.time() + 60
        while caller.is_alive() and not exiftool_runs() and time.time() < deadline:
            time.sleep(0.002)
        during = caller.is_alive()
        os.chmod(path, 0o444)
        caller.join()
        with open(path, "rb") as f:
            kept = f.read() == was
        os.chmod(path, 0o644)
        if during:
            break
    check(during and kept and answer and "int16 0," not in answer[0][1],
          "RebuildExifPreview on a photo locked while ExifTool runs: %s, %s, answered %r" %
          ("locked during the tool's run" if during else "the tool was never seen running",
           "left as it was" if kept else "REPLACED though locked", answer))

    # stampcaption: each option its own run, from the action's own option list.
    with open(os.path.join(SOURCE, "AutomatorSources", "ODAutomatorActions.cpp")) as f:
        table = re.search(r"captionNames\[22\] = \{(.*?)\};", f.read(), re.S)
    options = re.findall(r'"([a-z-]+)"', table.group(1)) if table else []
    STAMP = {
        "caption": ("Légende", [("IPTC:Caption-Abstract", "XMP-dc:Description")], ["Légende"]),
        "caption-writer": ("W", [("IPTC:Writer-Editor", "XMP-photoshop:CaptionWriter")], ["W"]),
        "headline": ("H", [("IPTC:Headline", "XMP-photoshop:Headline")], ["H"]),
        "instructions": ("I", [("IPTC:SpecialInstructions", "XMP-photoshop:Instructions")], ["I"]),
        "by-line": ("Bea", [("IPTC:By-line", "XMP-dc:Creator")], ["Bea"]),
        "by-line-title": ("Staff", [("IPTC:By-lineTitle", "XMP-photoshop:AuthorsPosition")], ["Staff"]),
        "credit": ("C", [("IPTC:Credit", "XMP-photoshop:Credit")], ["C"]),
        "source": ("S", [("IPTC:Source", "XMP-photoshop:Source")], ["S"]),
        "title": ("T", [("IPTC:ObjectName", "XMP-dc:Title")], ["T"]),
        # The time created stays: the mirror takes the new day at the file's time and zone.
        "date": ("2024-03-04", [("IPTC:DateCreated", "XMP-photoshop:DateCreated")],
                 (["2024:03:04"], ["2024:03:04 10:11:12+02:00"])),
        "city": ("Kraków", [("IPTC:City", "XMP-photoshop:City")], ["Kraków"]),
        "state": ("M", [("IPTC:Province-State", "XMP-photoshop:State")], ["M"]),
        "country": ("PL", [("IPTC:Country-PrimaryLocationName", "XMP-photoshop:Country")], ["PL"]),
        "reference": ("R", [("IPTC:OriginalTransmissionReference", "XMP-photoshop:TransmissionReference")], ["R"]),
        "category": ("CAT", [("IPTC:Category", "XMP-photoshop:Category")], ["CAT"]),
        "supplemental-categories": ("a;b\\;c", [("IPTC:SupplementalCategories",
                                                 "XMP-photoshop:SupplementalCategories")], ["a", "b;c"]),
        "priority": ("3", [("IPTC:Urgency", "XMP-photoshop:Urgency")], ["3"]),
        "keywords": ("x\\;y;z", [KW], ["x;y", "z"]),
        "copyright": ("© Bea", [("IPTC:CopyrightNotice", "XMP-dc:Rights")], ["© Bea"]),
        # Fields whose XMP mirror is no plain tag of ExifTool's: only that nothing else moves.
        "url": ("https://example.org/r", [], None),
        "event": ("E", [], None),
        "people": ("Ann;Bob", [], None),
    }
    check(sorted(options) == sorted(STAMP), "every stampcaption option has its row: %s" % options)
    for option in options:
        if option not in STAMP:
            continue
        value, pairs, expected = STAMP[option]
        path = photo()
        before = tags(path)
        rc, out, err = done(action("stampcaption", "--" + option, value, path))
        after = tags(path)
        check(rc == 0, "stampcaption --%s: %d %s" % (option, rc, err))
        if expected is None:
            # Fields whose XMP mirror is not one plain tag: only that no other field moved.
            moved = changed(before, after)
            # (The rights URL lives in a Photoshop resource of its own.)
            check(all(k.startswith(("IPTC:", "XMP-", "Photoshop:URL")) for k in moved) and len(moved) <= 3
                  and not {t for p in FIXTURE for t in p[:2]} & moved and not set(KW) & moved,
                  "stampcaption --%s changes its own field only: %s" % (option, moved))
        else:
            # A supplemental category needs a category in IIM: the writer gives "NON" to a
            # record that has none.
            also = ["IPTC:Category"] if option == "supplemental-categories" else []
            judge("stampcaption --" + option, before, after, {pair: expected for pair in pairs}, also)
    check(before.get("IPTC:Destination") == "Desk" and before.get("File:Comment") == COMMENT,
          "the fixture holds the envelope and the whole comment: %s" % sorted(before)[:8])

    # A list longer than a list holds: read with its first 4,096 entries and a failure
    # saying it was cut, so that a script does not write the cut list on.
    path = photo(["kw%d" % i for i in range(5000)])
    rc, out, err = bus("GetFileIptc", "file://" + path)
    m = re.match(r"^\((?:@as )?(\[.*\]), int16 (-?\d+), (.*)\)$", out, re.S)
    check(m is not None and int(m.group(2)) != 0 and "only the first 4,096" in m.group(3)
          and eval(m.group(1), {})[17].count(";") == 4096,
          "GetFileIptc of 5,000 keywords says the list was cut: %s" % (out[-300:] + err))
    # The command line's exports of the same file fail naming the cut, nothing written.
    for mode, to in (("-export_metadata", ["-to", os.path.join(work, "cut.xmp")]),
                     ("-export_metadata_to_console", [])):
        run = subprocess.run([os.path.join(BIN, "ordalith"), mode, path, *to], env=env, cwd=work,
                             capture_output=True, text=True, timeout=120)
        check(run.returncode == 1 and "4,096" in run.stdout + run.stderr and "kw4999" not in run.stdout
              and "kw0" not in run.stdout and not os.path.exists(os.path.join(work, "cut.xmp")),
              "%s of 5,000 keywords fails naming the cut: %d %s" % (mode, run.returncode, run.stderr[-300:]))

    # The command line's XMP export: the packet holds the photo's XMP as it is.
    path = photo()
    packet = os.path.join(work, "export.xmp")
    exported = subprocess.run([os.path.join(BIN, "ordalith"), "-export_metadata", path, "-to", packet], env=env,
                              cwd=work, capture_output=True, text=True, timeout=120)
    check(exported.returncode == 0, "-export_metadata: %s" % exported.stderr)
    mine = {k: v for k, v in tags(path).items() if k.startswith("XMP-")}
    theirs = {k: v for k, v in tags(packet).items() if k.startswith("XMP-")}
    moved = {k for k in set(mine) | set(theirs) if mine.get(k) != theirs.get(k)}
    check(not moved, "-export_metadata's packet is the photo's XMP: %s" %
          {k: (str(mine.get(k))[:40], str(theirs.get(k))[:40]) for k in moved})

    # Two runs on one file at once keep both changes.
    for attempt in range(3):
        path = photo()
        before = tags(path)
        a = action("stampcaption", "--caption", "Both %d" % attempt, path)
        b = action("stampcaption", "--city", "Gdańsk", path)
        ra, rb = done(a), done(b)
        check(ra[0] == 0 and rb[0] == 0, "two stampcaptions at once both succeed: %s %s" % (ra[2], rb[2]))
        judge("two stampcaptions at once", before, tags(path),
              {("IPTC:Caption-Abstract", "XMP-dc:Description"): ["Both %d" % attempt],
               ("IPTC:City", "XMP-photoshop:City"): ["Gdańsk"]})

    # stampcaption beside the command line's -write_xmp on one file: the two take the
    # file's one edit lock in turn, so the caption (IPTC) and the packet's title both stay,
    # whichever writes first.
    lost = 0
    for attempt in range(5):
        path = photo()
        packet = os.path.join(work, "title%d.xmp" % attempt)
        with open(packet, "w") as f:
            f.write('<?xpacket begin="" id="W5M0MpCehiHzreSzNTczkc9d"?><x:xmpmeta xmlns:x="adobe:ns:meta/">'
                    '<rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#"><rdf:Description rdf:about="" '
                    'xmlns:dc="http://purl.org/dc/elements/1.1/"><dc:title><rdf:Alt><rdf:li xml:lang="x-default">'
                    'Written %d</rdf:li></rdf:Alt></dc:title></rdf:Description></rdf:RDF></x:xmpmeta>'
                    '<?xpacket end="w"?>' % attempt)
        a = action("stampcaption", "--caption", "Beside %d" % attempt, path)
        b = subprocess.Popen([os.path.join(BIN, "ordalith"), "-write_xmp", packet, "-to", path], env=env, cwd=work,
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        ra, rb = done(a), done(b)
        after = tags(path)
        both = after.get("IPTC:Caption-Abstract") == "Beside %d" % attempt and \
            after.get("XMP-dc:Title") == "Written %d" % attempt
        check(ra[0] == 0 and rb[0] == 0 and both,
              "stampcaption beside -write_xmp keeps both changes: %d %d %r %r" %
              (ra[0], rb[0], after.get("IPTC:Caption-Abstract"), after.get("XMP-dc:Title")))
        lost += 0 if both else 1
    print("stampcaption beside -write_xmp: 5 tried, %d failing" % lost)

    # A pixel action that rewrites the photo in place (tonetune) with -write_xmp started
    # just after it: the action holds the file's lock from its read to its write, so the
    # title written beside it is never lost to what it read before.
    lost = 0
    for attempt in range(10):
        path = photo()
        packet = os.path.join(work, "title%d.xmp" % (attempt % 5))
        a = action("tonetune", "--saturation", "0", path)
        time.sleep(0.03 * attempt)
        b = subprocess.Popen([os.path.join(BIN, "ordalith"), "-write_xmp", packet, "-to", path], env=env, cwd=work,
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        ra, rb = done(a), done(b)
        title = tags(path).get("XMP-dc:Title")
        check(ra[0] == 0 and rb[0] == 0 and title == "Written %d" % (attempt % 5),
              "tonetune beside -write_xmp keeps the title: %d %d %r %r" % (ra[0], rb[0], title, ra[2] + rb[2]))
        lost += 0 if rb[0] == 0 and title == "Written %d" % (attempt % 5) else 1
    print("tonetune beside -write_xmp: 10 tried, %d failing" % lost)

    # BigTIFFs (RGB, 8- and 16-bit CMYK, the first directory after the header as tifffile
    # writes it or at the end as ImageMagick's TIFF64 does) through each outside road: the
    # file stays a BigTIFF libtiff opens, its pixels as they were, the field in place.
    bigs = {
        "rgb8": ("tifffile", "rgb", "uint8", 3),
        "cmyk8": ("tifffile", "separated", "uint8", 4),
        "cmyk16": ("tifffile", "separated", "uint16", 4),
        "tiff64": ("convert", None, None, None),
    }
    title_packet = os.path.join(work, "big-title.xmp")
    with open(title_packet, "w") as f:
        f.write('<x:xmpmeta xmlns:x="adobe:ns:meta/"><rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">'
                '<rdf:Description rdf:about="" xmlns:dc="http://purl.org/dc/elements/1.1/"><dc:title><rdf:Alt>'
                '<rdf:li xml:lang="x-default">Wide</rdf:li></rdf:Alt></dc:title></rdf:Description></rdf:RDF>'
                '</x:xmpmeta>')
    big_roads = {
        "stampcaption": (lambda path: done(action("stampcaption", "--caption", "Wide", path))[0],
                         "IPTC:Caption-Abstract"),
        "SetFileIptc": (lambda path: set_list(path, ["Wide"] + [""] * 33 + ["keep"] +
                                              [str(i) for i in range(1, 34)])[0], "IPTC:Caption-Abstract"),
        "-write_xmp": (lambda path: subprocess.run([os.path.join(BIN, "ordalith"), "-write_xmp", title_packet, "-to",
                                                    path], env=env, cwd=work, capture_output=True,
                                                   timeout=300).returncode, "XMP-dc:Title"),
    }
    for kind, (maker, photometric, dtype, samples) in bigs.items():
        for road, (write, tag) in big_roads.items():
            serial[0] += 1
            path = os.path.join(work, "big%d-%s.tif" % (serial[0], kind))
            if maker == "tifffile":
                subprocess.run(["/usr/bin/python3", "-c", "import sys, numpy, tifffile; tifffile.imwrite(sys.argv[1], "
                                "(numpy.arange(24 * 32 * %d) %% 251).astype('%s').reshape(24, 32, %d), "
                                "photometric='%s', bigtiff=True)" % (samples, dtype, samples, photometric), path],
                               check=True)
            else:
                subprocess.run(["convert", "-size", "32x24", "gradient:red-blue", "TIFF64:" + path], check=True)
            original = path + ".orig"
            subprocess.run(["cp", path, original], check=True)
            result = write(path)
            opens = subprocess.run(["tiffinfo", path], capture_output=True).returncode == 0
            same = subprocess.run(["tiffcmp", original, path], capture_output=True).returncode == 0
            with open(path, "rb") as f:
                version = f.read(4)[2:]
            value = tags(path).get(tag)
            check(result == 0 and opens and same and version in (b"+\0", b"\0+") and value == "Wide",
                  "%s into a %s BigTIFF: %r, opens %s, pixels kept %s, header %r, %s %r" %
                  (road, kind, result, opens, same, version, tag, value))
            os.remove(original)

    # The file's own fields through each outside road that asks for other ones, in a
    # classic TIFF and a BigTIFF: its description and artist stay, and so does every other
    # field of its directories (the resolutions, an EXIF exposure and aperture and a GPS
    # position, all RATIONAL), value for value as ExifTool reads them before and after.
    def described(name, big, caption=None):
        path = os.path.join(work, name)
        subprocess.run(["convert", "-size", "16x12", "xc:red", "-density", "300", "-units", "PixelsPerInch", path],
                       check=True)
        if caption:
            subprocess.run(["exiftool", "-q", "-overwrite_original", "-IPTC:Caption-Abstract=" + caption, path],
                           check=True)
        subprocess.run(["exiftool", "-q", "-overwrite_original", "-IFD0:ImageDescription=Sunset over the bay",
                        "-IFD0:Artist=Ann", "-ExifIFD:ExposureTime=1/250", "-ExifIFD:FNumber=5.6",
                        "-GPS:GPSLatitude=47.0707", "-GPS:GPSLatitudeRef=N", "-GPS:GPSLongitude=15.4395",
                        "-GPS:GPSLongitudeRef=E", path], check=True)
        if big:
            subprocess.run(["tiffcp", "-8", path, path + ".big"], check=True)
            os.replace(path + ".big", path)
        return path

    def ifd0(path):
        out = subprocess.run(["exiftool", "-j", "-IFD0:ImageDescription", "-IFD0:Artist", path], capture_output=True,
                             text=True, check=True)
        found = json.loads(out.stdout)[0]
        return found.get("ImageDescription"), found.get("Artist")

    # Where the strips and the directories lie may move with a rewrite, and the XMP, IPTC
    # and Photoshop blocks are what the roads write; nothing else may change.
    placed = {"IFD0:StripOffsets", "IFD0:StripByteCounts", "IFD0:ExifOffset", "IFD0:GPSInfo", "IFD0:ApplicationNotes",
              "IFD0:IPTC-NAA", "IFD0:PhotoshopSettings"}

    def fields(path):
        out = subprocess.run(["exiftool", "-j", "-a", "-G1", "-n", "-EXIF:All", path], capture_output=True,
                             text=True, check=True)
        found = json.loads(out.stdout)[0]
        return {k: v for k, v in found.items() if k != "SourceFile" and k not in placed}

    description_roads = {
        "stampcaption --headline": lambda path: done(action("stampcaption", "--headline", "Head", path))[0],
        "stampcaption --keywords": lambda path: done(action("stampcaption", "--keywords", "a;b", path))[0],
        "SetFileIptc of the city": lambda path: set_list(path, [""] * 10 + ["Graz"] + [""] * 23 + ["keep"] +
                                                         [str(i) for i in range(34) if i != 10])[0],
        "-write_xmp": lambda path: subprocess.run([os.path.join(BIN, "ordalith"), "-write_xmp", title_packet, "-to",
                                                   path], env=env, cwd=work, capture_output=True,
                                                  timeout=300).returncode,
    }
    def caption_of(path):
        out = subprocess.run(["exiftool", "-j", "-IPTC:Caption-Abstract", path], capture_output=True, text=True,
                             check=True)
        return json.loads(out.stdout)[0].get("Caption-Abstract")

    # A TIFF whose IPTC caption says something else than its description holds two fields
    # of its own: a road that asks for neither keeps both, each with its own text. (tiffcp
    # does not carry the IPTC entry into a BigTIFF: the caption's fixture is a classic TIFF.)
    OWN_CAPTION = "Dawn at the pier"
    for road, write in description_roads.items():
        for big, caption in ((False, None), (True, None), (False, OWN_CAPTION)):
            serial[0] += 1
            path = described("described%d%s.tif" % (serial[0], "-big" if big else ""), big, caption)
            check(caption_of(path) == caption, "the fixture's caption: %r" % caption_of(path))
            held = fields(path)
            result = write(path)
            now = fields(path)
            moved = {k: (held.get(k), now.get(k)) for k in set(held) | set(now) if held.get(k) != now.get(k)}
            check(result == 0 and ifd0(path) == ("Sunset over the bay", "Ann") and not moved
                  and (caption is None or caption_of(path) == caption),
                  "%s into a %s%s keeps its fields: %r %r, caption %r, changed %r" %
                  (road, "BigTIFF" if big else "TIFF", " with a caption of its own" if caption else "", result,
                   ifd0(path), caption_of(path), moved))

    # The caption asked for: where the file held none, its description was the caption
    # shown and takes the new text; a description beside a caption of its own stays.
    for caption, description in ((None, "New words"), (OWN_CAPTION, "Sunset over the bay")):
        serial[0] += 1
        path = described("captioned%d.tif" % serial[0], False, caption)
        result = done(action("stampcaption", "--caption", "New words", path))[0]
        check(result == 0 and caption_of(path) == "New words" and ifd0(path) == (description, "Ann"),
              "stampcaption --caption into a TIFF %s: %r, caption %r, %r" %
              ("with a caption of its own" if caption else "without a caption", result, caption_of(path),
               ifd0(path)))

    # A pixel action rewriting a TIFF in place writes the picture anew: the Photoshop
    # resources beside its IPTC (the global light angles) stay as they were.
    serial[0] += 1
    path = described("lit%d.tif" % serial[0], False, OWN_CAPTION)
    subprocess.run(["exiftool", "-q", "-overwrite_original", "-Photoshop:GlobalAngle=45",
                    "-Photoshop:GlobalAltitude=20", path], check=True)
    lights = lambda: {k: v for k, v in tags(path).items() if k in ("Photoshop:GlobalAngle", "Photoshop:GlobalAltitude")}
    lit = lights()
    result = done(action("tonetune", "--saturation", "0", path))[0]
    check(lit == {"Photoshop:GlobalAngle": 45, "Photoshop:GlobalAltitude": 20} and result == 0 and lights() == lit,
          "tonetune in place of a TIFF keeps its global light angles: %r, before %r, after %r" %
          (result, lit, lights()))

    # Written again as a new picture, each road keeps the caption as the file's IPTC held
    # it (a TIFF keeps its description too), not the description in its place.
    ordalith = os.path.join(BIN, "ordalith")
    sizes = os.path.join(work, "sizes.plist")
    with open(sizes, "w") as f:
        f.write('<?xml version="1.0" encoding="UTF-8"?><plist version="1.0"><array><dict><key>method</key>'
                '<integer>0</integer><key>width</key><integer>8</integer><key>height</key><integer>6</integer>'
                '<key>addToName</key><string>_small</string></dict></array></plist>')
    reencodes = {
        "-convert to TIFF": (lambda src, out: [ordalith, "-convert", src, "-format", "TIF", "-to", out + ".tif"],
                             ".tif", True),
        "-convert to JPEG": (lambda src, out: [ordalith, "-convert", src, "-to", out + ".jpg"], ".jpg", False),
        "-multiscale": (lambda src, out: [ordalith, "-multiscale", src, os.path.dirname(out), sizes], None, False),
    }
    for road, (command, extension, tiff) in reencodes.items():
        serial[0] += 1
        source = described("reencoded%d.tif" % serial[0], False, OWN_CAPTION)
        out = os.path.join(work, "reencoded%d-out" % serial[0])
        os.makedirs(out, exist_ok=True)
        run = subprocess.run(command(source, os.path.join(out, "copy")), env=env, cwd=work, capture_output=True,
                             text=True, timeout=300)
        written = [os.path.join(out, n) for n in os.listdir(out)]
        copy = written[0] if len(written) == 1 else None
        kept = copy is not None and caption_of(copy) == OWN_CAPTION and \
            (not tiff or ifd0(copy)[0] == "Sunset over the bay")
        check(run.returncode == 0 and kept,
              "%s of a TIFF with a description and a caption keeps both: %d %s, caption %r, description %r" %
              (road, run.returncode, run.stderr[-200:], copy and caption_of(copy), copy and ifd0(copy)[0]))

finally:
    bus_support.end_program(app)

print("metadata roads: %d bus, %d stampcaption options" % (len(bus_writers), len(options)))
bus_support.finish(check, work)
