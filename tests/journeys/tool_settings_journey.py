"""Tools and their stored settings: the toolbox's hot keys choose the tool, Tools > Tool
Settings > Store Tool Settings… writes the soft brush's settings as a property list that
plistutil reads (tool 28 and exactly its five brush keys beside the common ones), a name
taken a second time offers "Keep both", and choosing a stored preset brings its tool back
(a preset stored afterwards says so). In the picture, M chooses the rectangle selection
and Return crops to a drawn selection: the saved file (read by Pillow) holds exactly
the selected columns."""

import os
import plistlib
import subprocess

from journey import Session, main, wait_saved, wait_steady, wait_until

BLUE = (30, 90, 200)
COMMON = {"tool", "forecolor", "backcolor", "toolsize", "paintmode", "antialias", "canDrawInOpacifier"}
BRUSH = {"brushDiameter", "brushHardness", "brushSpacing", "brushAlpha", "brushFlow"}


def preset(s, name):
    """The preset's record as plistutil shows it, or None while the file is not there."""
    path = os.path.join(s.home, ".local", "share", "Ordalith", "ToolSettings", name + ".toolsettings")
    if not os.path.exists(path):
        return None
    out = subprocess.run(["plistutil", "-i", path, "-f", "xml"], capture_output=True, check=True).stdout
    return plistlib.loads(out)


def store(s, win, name):
    s.menu(win, "Tools", "Tool Settings", "Store Tool Settings…")
    dialog = s.wait_window("^Store Tool Settings$")
    s.type(dialog, name)
    s.key(dialog, "Return")
    s.wait_no_window("^Store Tool Settings$")


def picture_box(s, win):
    from PIL import Image
    import numpy as np
    shot = s.screenshot(os.path.join(s.dir, "window.png"), win)
    a = np.asarray(Image.open(shot).convert("RGB")).astype(int)
    ys, xs = np.nonzero((abs(a[..., 1] - BLUE[1]) <= 3) & (abs(a[..., 2] - BLUE[2]) <= 3))
    if len(xs) < 100:
        return None
    return xs.min(), ys.min(), xs.max() + 1, ys.max() + 1


def drag(s, start, end):
    s.run(["xdotool", "mousemove", "--sync", str(start[0]), str(start[1]), "mousedown", "1"])
    for step in range(1, 9):
        s.run(["xdotool", "mousemove", "--sync", str(start[0] + (end[0] - start[0]) * step // 8),
               str(start[1] + (end[1] - start[1]) * step // 8)])
    s.run(["xdotool", "mouseup", "1"])


def journey():
    from PIL import Image
    import numpy as np
    width, height = 200, 150
    with Session(accessibility=True) as s:
        path = os.path.join(s.work, "tools.png")
        im = Image.new("RGB", (width, height), BLUE)
        im.putdata([(x, BLUE[1], BLUE[2]) for y in range(height) for x in range(width)])
        im.save(path)
        s.launch(path)
        win = s.wait_window(r"tools\.png")
        box = wait_steady(lambda: picture_box(s, win), 60, "the picture on the screen")

        # P chooses the soft brush; its preset holds its own keys only.
        s.key(win, "p")
        store(s, win, "Portrait")
        record = wait_until(lambda: preset(s, "Portrait"), 30, "the stored preset")
        assert record["tool"] == 28, "the preset's tool is %r" % record["tool"]
        assert set(record) == COMMON | BRUSH, "the preset's keys: %s" % sorted(record)

        # The name again: "Keep both" stores it beside the first.
        s.menu(win, "Tools", "Tool Settings", "Store Tool Settings…")
        dialog = s.wait_window("^Store Tool Settings$")
        s.type(dialog, "Portrait")
        s.key(dialog, "Return")
        s.press(s.wait_control(None, name="Keep both", role="push button"))
        wait_until(lambda: preset(s, "Portrait 2"), 30, "the second preset beside the first")

        # K chooses the pen; the stored brush preset brings the brush back.
        s.key(win, "k")
        store(s, win, "Pen")
        pen = wait_until(lambda: preset(s, "Pen"), 30, "the pen's preset")["tool"]
        assert pen == 9, "K stored the tool %r, not the pen" % pen
        s.menu(win, "Tools", "Tool Settings", "Portrait")
        store(s, win, "After")
        assert wait_until(lambda: preset(s, "After"), 30, "the preset after applying")["tool"] == 28, \
            "applying the brush preset did not make the brush current"

        # M chooses the rectangle selection and Return crops to it: the picture's red
        # channel counts the columns, so the saved crop's first column tells where the
        # selection began.
        s.key(win, "m")
        wx, wy, _, _ = s.geometry(win)
        x0, y0 = wx + box[0], wy + box[1]
        drag(s, (x0 + 40, y0 + 20), (x0 + 100, y0 + 60))
        s.key(win, "Return")
        wait_until(lambda: "*" in s.title(win), 60, "the edited mark after the crop")
        before = os.stat(path).st_mtime_ns
        s.key(win, "ctrl+s")
        wait_saved(s, win, path, before)
        with Image.open(path) as out:
            a = np.asarray(out.convert("RGB")).astype(int)
        assert a.shape[1] == 61, "the crop is %d pixels wide, not the selection's 61" % a.shape[1]
        assert (a[:, 0, 0] == 40).all(), "the crop starts at column %s, not the selection's 40" % a[0, 0, 0]


if __name__ == "__main__":
    main(journey)
