"""File > Save All writes every edited picture at once: two JPEGs are opened and each is
inverted (Adjust > Invert); Save All writes both without showing the JPEG options, which
are on ("ODJPEGAskBeforeSavingStandard") and stay on afterwards in the preferences file,
as plistutil reads it. Pillow finds both files inverted; a third, unedited picture keeps
its file as it was. Then File > Close All closes the three unchanged windows."""

import os
import plistlib

from PIL import Image, ImageStat

import photos
from journey import Session, full_size, idle_before, main, require_tools, sha256, stored_preferences, wait_until

PREFS = ("Ordalith", "com.quenbright.ordalith9.plist")


def mean(path):
    with Image.open(path) as im:
        return ImageStat.Stat(im.convert("L")).mean[0]


def journey():
    require_tools("plistutil")
    with Session(accessibility=True) as s:
        size = (600, 400) if full_size() else (120, 80)
        names = ["dark.jpg", "dim.jpg", "kept.jpg"]
        paths = [os.path.join(s.work, n) for n in names]
        for i, path in enumerate(paths):
            w, h = size
            im = Image.new("RGB", size)
            im.putdata([((x * 60) // w + 20 * i, (y * 60) // h, 30) for y in range(h) for x in range(w)])
            im.save(path, quality=92)
        before = [mean(p) for p in paths]
        kept = sha256(paths[2])

        # The JPEG options are asked for at every save, as the user set.
        prefs_dir = os.path.join(s.home, ".config", PREFS[0])
        os.makedirs(prefs_dir, exist_ok=True)
        with open(os.path.join(prefs_dir, PREFS[1]), "wb") as f:
            plistlib.dump({"ODJPEGAskBeforeSavingStandard": True, "ODJPEG2000AskBeforeSaving": True}, f)

        app = s.launch(*paths)
        windows = [s.wait_window("^" + n.replace(".", r"\.")) for n in names]
        for win in windows[:2]:
            s.activate(win)
            s.menu(win, "Adjust", "Invert")
        s.activate(windows[0])
        s.menu(windows[0], "File", "Save All")

        def both_saved():
            options = s.windows("JPEG")
            assert not options, "Save All showed the JPEG options: %s" % [s.title(w) for w in options]
            return all(abs(mean(p) - (255 - b)) < 12 for p, b in zip(paths[:2], before[:2]))

        wait_until(both_saved, 60, "both edited pictures to be written inverted",
                   doomed=idle_before(s, both_saved, "both edited pictures to be written inverted"))
        assert sha256(paths[2]) == kept, "the unedited picture's file changed"

        # Nothing is left to save: Close All closes the three windows without a question.
        s.activate(windows[1])
        s.menu(windows[1], "File", "Close All")
        wait_until(lambda: not any(s.windows("^" + n.replace(".", r"\.")) for n in names), 30,
                   "every picture window to close")
        menu_window = wait_until(lambda: s.windows("^Ordalith$"), 30, "the menu window")[0]
        photos.quit_program(s, menu_window, app)
        kept_prefs = stored_preferences(s)
        for key in ("ODJPEGAskBeforeSavingStandard", "ODJPEG2000AskBeforeSaving"):
            assert kept_prefs.get(key) is True, "%s is %r after Save All" % (key, kept_prefs.get(key))


if __name__ == "__main__":
    main(journey)
