"""Image > Save for Web… writes what its preview shows: a camera JPEG with EXIF and XMP is
opened, the dialog's JPEG quality is set to 60 and OK asks for the file's place; the file
written is a JPEG at the dialog's web size (the longer side 1024 pixels), of about the
byte size the dialog's information line showed, with the source's EXIF and XMP, and at
ImageMagick's estimate of quality 60. A Cancel before leaves no setting stored."""

import os
import re
import subprocess

from journey import Session, full_size, main, require_tools, text, type_into, wait_until


def quality(path):
    return subprocess.run(["identify", "-format", "%Q", path], capture_output=True, text=True,
                          check=True).stdout.strip()


def info_line(s, dialog):
    """The dialog's information line: "WxH / size / …"."""
    for label in s.controls(dialog, role="label"):
        t = text(label) or ""
        if re.match(r"^\d+x\d+ / ", t):
            return t
    return None


def size_in_bytes(words):
    """The size of the information line in bytes, with the unit's precision."""
    m = re.match(r"^([\d.]+)\s*(bytes|Bytes|B|KB|MB|KiB|MiB)?$", words.strip())
    assert m, words
    units = {None: 1, "bytes": 1, "Bytes": 1, "B": 1, "KB": 1000, "MB": 1000 ** 2, "KiB": 1024, "MiB": 1024 ** 2}
    return float(m.group(1)) * units[m.group(2)], units[m.group(2)]


def journey():
    require_tools("identify", "exiftool")
    width, height = (6000, 4000) if full_size() else (1500, 1000)
    with Session(accessibility=True) as s:
        from PIL import Image
        picture = os.path.join(s.work, "camera.jpg")
        import numpy
        y = numpy.linspace(0, 255, height, dtype=numpy.float32)[:, None]
        x = numpy.linspace(0, 255, width, dtype=numpy.float32)[None, :]
        rgb = numpy.stack(numpy.broadcast_arrays(x, y, (x + y) / 2), axis=-1).astype(numpy.uint8)
        im = Image.fromarray(rgb, "RGB")
        im.save(picture, quality=92)
        subprocess.run(["exiftool", "-q", "-overwrite_original", "-Make=Journey Camera", "-Model=JC-1",
                        "-XMP-dc:Title=Harbour at dawn", picture], check=True)

        s.launch(picture)
        win = s.wait_window(r"^camera\.jpg")
        s.activate(win)
        def stored_web_settings():
            found = []
            for root, _, files in os.walk(os.path.join(s.home, ".config")):
                for f in files:
                    with open(os.path.join(root, f), "rb") as data:
                        found += re.findall(rb"ODWWW\w+", data.read())
            return found

        # Cancel first: the dialog stores each change at once, and Cancel takes them back.
        s.menu(win, "Image", "Save for Web…")
        dialog = s.wait_window("^Save for Web$")
        field = s.wait_control(dialog, name="JPEG Quality")
        type_into(s, dialog, field, "33")
        wait_until(lambda: info_line(s, dialog), 60, "the preview's information line")
        s.press(s.wait_control(dialog, name="Cancel", role="push button"))
        s.wait_no_window("^Save for Web$")
        # The preferences file follows within a second, later on a loaded machine.
        wait_until(lambda: stored_web_settings() == [], 10,
                   lambda: "Cancel to take the web settings back (the preferences hold %s)" % stored_web_settings())

        s.menu(win, "Image", "Save for Web…")
        dialog = s.wait_window("^Save for Web$")
        first = wait_until(lambda: info_line(s, dialog), 60, "the preview's information line")
        field = s.wait_control(dialog, name="JPEG Quality")
        type_into(s, dialog, field, "60")
        line = wait_until(lambda: (lambda l: l if l and l != first else None)(info_line(s, dialog)), 60,
                          "the information line at quality 60")
        s.screenshot(os.path.join(s.dir, "dialog.png"), dialog)
        shown_size, unit = size_in_bytes(line.split(" / ")[1])
        assert line.startswith("1024x683 / "), line
        assert "Analog 28.8: " in line and "ISDN 64.0: " in line and "DSL 1000: " in line, line
        s.press(s.wait_control(dialog, name="OK", role="push button"))

        panel = s.wait_window("^Save Web Picture$")
        target = os.path.join(s.work, "web.jpg")
        s.activate(panel)
        s.key(panel, "ctrl+a")
        s.type(panel, target)
        s.key(panel, "Return")
        wait_until(lambda: os.path.exists(target) and os.path.getsize(target) > 0 and not s.windows("^Save Web Picture$"),
                   60, "the web file")
        wait_until(lambda: subprocess.run(["identify", target], capture_output=True).returncode == 0, 30,
                   "a whole web file")
        with Image.open(target) as web:
            assert web.format == "JPEG", web.format
            assert web.size == (1024, 683), web.size
        written = os.path.getsize(target)
        assert abs(written - shown_size) <= unit * 0.051 + 1, (written, line)
        assert quality(target) == "60", quality(target)
        tags = subprocess.run(["exiftool", "-s3", "-Make", "-XMP-dc:Title", target], capture_output=True,
                              text=True, check=True).stdout.splitlines()
        assert tags == ["Journey Camera", "Harbour at dawn"], tags


if __name__ == "__main__":
    main(journey)
