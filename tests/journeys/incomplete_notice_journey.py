"""Pictures that arrived in part open as that part, and their window says so in a bar
above the picture, once, with no alert: a 16-bit Photoshop file cut at 80 % of its length
(ImageMagick's, grey) names its data ending early, a 256-colour PCX without the end of its
palette is named damaged, a JPEG with bytes before its end marker says libjpeg's words
for it as possible damage. The whole picture opened beside them has no bar. The bar
closes with its button, and the cut picture's window shows its first rows (the part
that arrived) in ImageMagick's grey."""

import os
import subprocess

from PIL import Image

from journey import Session, is_showing, main, require_tools, text, wait_until

NOTICES = {
    "cut.psd": r'The data of file "cut\.psd" ends before the picture does\. Only the part that arrived is shown\.',
    "palette.pcx": r'The file "palette\.pcx" is damaged: its 256-colour palette is cut short\. '
                   r'Only the part that could be decoded is shown\.',
    "bytes.jpg": r'The file "bytes\.jpg" may be damaged: Corrupt JPEG data: \d+ extraneous bytes before marker '
                 r'0xd9\. Only the part that could be decoded is shown\.',
}


def journey():
    require_tools("convert")
    with Session(accessibility=True) as s:
        w = s.work
        grey = (120, 120, 120)
        subprocess.check_call(["convert", "-size", "48x40", "xc:gray(120)", "-colorspace", "Gray", "-depth", "16",
                               "-compress", "None", os.path.join(w, "whole.psd")])
        data = open(os.path.join(w, "whole.psd"), "rb").read()
        open(os.path.join(w, "cut.psd"), "wb").write(data[:len(data) * 80 // 100])
        subprocess.check_call(["convert", "-size", "48x40", "gradient:red-blue", "-colors", "200",
                               "-type", "Palette", os.path.join(w, "whole.pcx")])
        data = open(os.path.join(w, "whole.pcx"), "rb").read()
        open(os.path.join(w, "palette.pcx"), "wb").write(data[:-200])
        subprocess.check_call(["convert", "-size", "48x40", "gradient:red-blue", os.path.join(w, "whole.jpg")])
        data = open(os.path.join(w, "whole.jpg"), "rb").read()
        open(os.path.join(w, "bytes.jpg"), "wb").write(data[:-2] + bytes(40) + b"\xff\xd9")
        whole = os.path.join(w, "whole.png")
        Image.new("RGB", (48, 40), grey).save(whole)

        app = s.launch(os.path.join(w, "cut.psd"), os.path.join(w, "palette.pcx"), os.path.join(w, "bytes.jpg"), whole)
        windows = {name: s.wait_window("^" + name.replace(".", r"\.")) for name in list(NOTICES) + ["whole.png"]}

        for name, said in NOTICES.items():
            label = s.wait_control(windows[name], said, "label")
            print("%s: %s" % (name, text(label) or label.get_name()))
            # Once: one bar in the window, and the same words in no other window.
            assert len(s.controls(windows[name], said, "label")) == 1, "more than one notice in %s" % name
            others = s.controls(None, said, "label")
            assert len(others) == 1, "the notice of %s shows %d times" % (name, len(others))
        assert not s.controls(windows["whole.png"], r".*(ends before|is damaged).*", "label"), \
            "the whole picture's window has a notice"
        # No alert came: the program's windows are the four pictures'.
        assert sorted(s.app_windows()) == sorted(windows.values()), \
            "other windows: %s" % [s.title(x) for x in s.app_windows() if x not in windows.values()]

        # The cut picture shows the part that arrived: its first rows in the grey
        # ImageMagick wrote (the rows beyond are black).
        s.activate(windows["cut.psd"])

        def shows_first_rows():
            seen = Image.open(s.screenshot(os.path.join(s.dir, "cut.png"), windows["cut.psd"])).convert("RGB")
            counts = dict((c, n) for n, c in seen.getcolors(seen.width * seen.height) or [])
            return counts.get(grey, 0) >= 48 * 8 and counts.get((0, 0, 0), 0) >= 48 * 8
        wait_until(shows_first_rows, 30, "the cut picture's first rows in its window")

        # The bar closes with its button and stays closed.
        s.press(s.wait_control(windows["cut.psd"], "Close Notice", "push button"))
        wait_until(lambda: not [c for c in s.controls(windows["cut.psd"], NOTICES["cut.psd"], "label") if is_showing(c)], 30,
                   "the notice to close", interval=0.2)
        assert app.poll() is None, "the program ended (status %s)" % app.returncode


main(journey)
