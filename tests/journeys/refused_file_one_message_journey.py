"""Files that a reader recognises and refuses get that reader's one message: a JPEG 2000
codestream one of whose tile-parts is repeated in place (OpenJPEG refuses it) is named
corrupt, a MrSID picture (without the MrSID decoder installed) gets the plug-in notice
naming the format, and neither is then offered as a file of unknown format ("Import as Raw Data..."). A picture
opened after them opens: the program carried on."""

import os
import struct
import subprocess

from journey import Session, main, require_tools, text, wait_until

UNKNOWN = "^Unknown File Format$"


def tile_part_starts(data):
    """Where each tile-part (SOT segment) of a codestream starts, by their lengths."""
    at, starts = data.find(b"\xff\x90"), []
    while 0 <= at and at + 12 <= len(data) and data[at:at + 2] == b"\xff\x90":
        starts.append(at)
        length = struct.unpack(">I", data[at + 6:at + 10])[0]
        if length == 0:
            break
        at += length
    return starts


def journey():
    from PIL import Image

    require_tools("opj_compress", "opj_decompress")
    with Session(accessibility=True) as s:
        source = os.path.join(s.work, "source.ppm")
        im = Image.new("RGB", (64, 48))
        im.putdata([(x * 4, y * 5, (x + y) * 2) for y in range(48) for x in range(64)])
        im.save(source)
        whole = os.path.join(s.work, "whole.j2k")
        subprocess.run(["opj_compress", "-i", source, "-o", whole, "-t", "32,24", "-n", "3", "-TP", "R"],
                       check=True, capture_output=True)
        data = open(whole, "rb").read()
        parts = tile_part_starts(data)
        assert len(parts) >= 3, parts
        broken = os.path.join(s.work, "broken.j2k")
        with open(broken, "wb") as f:
            f.write(data[:parts[2]] + data[parts[1]:parts[2]] + data[parts[2]:])
        # The reference decoder refuses the repeated tile-part too.
        assert subprocess.run(["opj_decompress", "-i", broken, "-o", os.path.join(s.work, "ref.ppm")],
                              capture_output=True).returncode != 0
        # A MrSID file is recognised by its signature; Debian ships no MrSID decoder.
        sid = os.path.join(s.work, "picture.sid")
        with open(sid, "wb") as f:
            f.write(b"msid" + bytes(range(1, 61)))
        picture = os.path.join(s.work, "after.png")
        im.save(picture)

        app = s.launch(broken)
        for name, reason in (("broken\\.j2k", "corrupt"), ("picture\\.sid", "mrSID format")):
            # The reader's message, naming the file and its reason, is the one report.
            label = s.wait_control(name=".*%s.*%s.*" % (name, reason), role="label", timeout=60)
            assert app.poll() is None, "the program ended (status %s)" % app.returncode
            ok = s.wait_control(name="^OK$", role="push button")
            s.press(ok)
            wait_until(lambda: not s.controls(name=".*%s.*%s.*" % (name, reason), role="label"), 30,
                       "the report of %s to close (%s)" % (name, text(label)))
            # No second, vaguer alert follows the reader's message.
            assert not s.controls(name=".*couldn.t be opened.*", role="label"), \
                "a second report of %s: couldn't be opened" % name
            if name.startswith("broken"):
                s.launch(sid)

        # The next file opens in its window; no question about a format of unknown kind
        # was asked of either refused file meanwhile.
        s.launch(picture)
        s.wait_window(r"^after\.png")
        assert not s.windows(UNKNOWN), "a second report: the file was taken for one of unknown format"
        assert not s.controls(name="^Import as Raw Data\u2026$", role="push button")
        assert not s.controls(name=".*couldn.t be opened.*", role="label"), "a second report: couldn't be opened"
        assert app.poll() is None, "the program ended (status %s)" % app.returncode


main(journey)
