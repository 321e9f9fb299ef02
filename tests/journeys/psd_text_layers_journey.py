"""A text typed on a layered Photoshop document is in the layers Save writes, where the
window shows it. A two-layer document made by ImageMagick (a red Bottom under an opaque
pale Top) opened with its layers; "HI" typed with the text tool and Ctrl+S (layers stored
with the file) give a file in which psd-tools reads Bottom, Top and a Text layer on top,
and the picture psd-tools composes from those layers (not the file's merged image) has
the text's pixels where the window shows them; the merged image holds them too. The
window still shows the text afterwards."""

import json
import os
import plistlib
import subprocess

from journey import Session, main, require_tools, wait_saved, wait_until
from text_save_journey import GROUND, picture_shown, text_tool
PSD_TOOLS = """
import json, sys
import numpy as np
from psd_tools import PSDImage
psd = PSDImage.open(sys.argv[1])
layers = [[l.name, l.visible] for l in psd]
np.save(sys.argv[2], np.asarray(psd.composite(force=True).convert("RGB")))
np.save(sys.argv[3], np.asarray(psd.topil().convert("RGB")))
print(json.dumps(layers))
"""


def ink(a):
    """Where the picture is far from the ground."""
    import numpy as np
    return abs(a.astype(int) - np.array(GROUND)).sum(-1) > 60


def journey():
    require_tools("convert")
    import numpy as np
    width, height = 320, 160
    with Session(accessibility=True) as s:
        prefs = os.path.join(s.home, ".config", "Ordalith")
        os.makedirs(prefs, exist_ok=True)
        with open(os.path.join(prefs, "com.quenbright.ordalith9.plist"), "wb") as f:
            plistlib.dump({"ODPSDImportKind": 1, "ODSavePSDStoreLayers": True}, f)
        path = os.path.join(s.work, "layered.psd")
        ground = "xc:rgb(%d,%d,%d)" % GROUND
        s.run(["convert", "-size", "%dx%d" % (width, height), ground, "-label", "Bottom", "xc:rgb(200,40,40)",
               "-label", "Top", ground, "-depth", "8", "-type", "TrueColor", path])
        s.launch(path)
        win = s.wait_window(r"layered\.psd", timeout=120)

        def shown():
            return picture_shown(s, win, width, height)

        x0, y0, _ = wait_until(shown, 60, "the picture at 100 % on the screen")
        toolbox, palette = text_tool(s, win)
        wx, wy, _, _ = s.geometry(win)
        s.click(wx + x0 + 40, wy + y0 + 50, keys_follow=True)
        s.type(win, "HI")
        s.key(win, "Escape")
        wait_until(lambda: "*" in s.title(win), 60, "the edited mark after the text")
        wait_until(lambda: (lambda v: v and ink(v[2]).sum() >= 20)(shown()), 30, "the text on the screen")
        screen = ink(shown()[2])

        since = os.stat(path).st_mtime_ns
        s.key(win, "ctrl+s")
        wait_saved(s, win, path, since, keep=(toolbox, palette), also=lambda: "*" not in s.title(win))

        composed, merged = os.path.join(s.dir, "composed.npy"), os.path.join(s.dir, "merged.npy")
        out = subprocess.run(["/usr/bin/python3", "-c", PSD_TOOLS, path, composed, merged], capture_output=True,
                             text=True, timeout=120)
        assert out.returncode == 0, "psd-tools cannot read the file: %s" % out.stderr[-2000:]
        layers = json.loads(out.stdout)
        assert [n for n, _ in layers] == ["Bottom", "Top", "Text"], "the saved layers (bottom first): %s" % layers
        assert all(v for _, v in layers), "a saved layer is hidden: %s" % layers
        for name, file in (("the layers", composed), ("the merged image", merged)):
            found = ink(np.load(file))
            assert found.sum() >= 20, "%s of the saved file hold no text" % name
            agree = (found & screen).sum() / found.sum()
            assert agree >= 0.9, "only %.0f %% of the text pixels of %s show as text in the window" % (100 * agree,
                                                                                                     name)
        # The window still shows the text over its own two layers.
        assert ink(shown()[2]).sum() >= 20, "the text left the window after the save"


if __name__ == "__main__":
    main(journey)
