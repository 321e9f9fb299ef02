"""Edit > Copy with General > Clipboard's "Add the colour profile" on: a PNG carrying an ICC
profile (LittleCMS's sRGB with linear curves, through Pillow) is copied whole (Ctrl+A,
Ctrl+C), and another program finds the profile among the clipboard's types (xclip -t
TARGETS), byte for byte the one the file carries (exiftool -icc_profile -b), beside a PNG
of the file's own samples (Pillow), which that profile describes."""

import os
import io
import plistlib
import struct
import subprocess

from journey import Session, main, require_tools, wait_until

PROFILE_TYPE = "application/vnd.iccprofile"


COLOUR = (200, 120, 40)


def linear_profile():
    """LittleCMS's sRGB profile with its three tone curves made linear (a parametric curve
    of gamma 1): pixels matched from it into other colours change in every mid-tone."""
    from PIL import ImageCms
    data = bytearray(ImageCms.ImageCmsProfile(ImageCms.createProfile("sRGB")).tobytes())
    count = struct.unpack(">I", data[128:132])[0]
    for i in range(count):
        tag, offset, _ = struct.unpack(">4sII", data[132 + 12 * i:144 + 12 * i])
        if tag in (b"rTRC", b"gTRC", b"bTRC"):
            assert data[offset:offset + 4] == b"para"
            data[offset + 8:offset + 16] = struct.pack(">HHi", 0, 0, 1 << 16)
    return bytes(data)


def make(folder):
    """A small RGB PNG of one colour with the linear profile embedded."""
    from PIL import Image
    path = os.path.join(folder, "profiled.png")
    Image.new("RGB", (64, 48), COLOUR).save(path, icc_profile=linear_profile())
    return path


def journey():
    require_tools("xclip", "exiftool")
    with Session(accessibility=True) as s:
        folder = os.path.join(s.home, ".config", "Ordalith")
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, "com.quenbright.ordalith9.plist"), "wb") as f:
            plistlib.dump({"ODSaveOptionPICTAddColorProfile": True}, f)
        path = make(s.work)
        embedded = subprocess.run(["exiftool", "-icc_profile", "-b", path], capture_output=True, timeout=30,
                                  check=True).stdout
        assert len(embedded) > 100, "exiftool finds no profile in the fixture"

        s.launch(path)
        win = s.wait_window(r"^profiled\.png")
        s.activate(win)
        s.key(win, "ctrl+a")
        s.key(win, "ctrl+c")

        def targets():
            r = subprocess.run(["xclip", "-selection", "clipboard", "-o", "-t", "TARGETS"], env=s.env(),
                               capture_output=True, timeout=10)
            found = r.stdout.decode(errors="replace").split()
            return found if "image/png" in found else None

        offered = wait_until(targets, 30, "the copied picture on the clipboard")
        assert PROFILE_TYPE in offered, "the clipboard offers no profile: %s" % offered
        copied = subprocess.run(["xclip", "-selection", "clipboard", "-o", "-t", PROFILE_TYPE], env=s.env(),
                                capture_output=True, timeout=10, check=True).stdout
        assert copied == embedded, "the copied profile (%d bytes) is not the file's (%d bytes)" % (
            len(copied), len(embedded))
        from PIL import Image
        png = subprocess.run(["xclip", "-selection", "clipboard", "-o", "-t", "image/png"], env=s.env(),
                             capture_output=True, timeout=10, check=True).stdout
        with Image.open(io.BytesIO(png)) as im:
            colours = im.convert("RGB").getcolors()
        assert colours and all(max(abs(a - b) for a, b in zip(c, COLOUR)) <= 2 for _, c in colours), \
            "the copied picture's colours %s are not the file's %s" % (sorted(colours)[-3:], COLOUR)


if __name__ == "__main__":
    main(journey)
