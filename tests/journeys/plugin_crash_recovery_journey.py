"""An import module that crashes takes no unsaved picture with it: a photo is inverted
(unsaved), then File > Import > Gradient Scanner with OD_ACQUIRE_CRASH=2 sends its first
image and writes through a null pointer at the second, ending the program. The next start
offers the two unsaved pictures back: the copies it kept (Pillow) are the inverted photo
and the gradient the module sent, and Open shows both again as pictures with unsaved
changes (the copies stay until the pictures are saved or discarded). Then the program is
told to end (SIGTERM, as at logout): it asks nothing, writes the settings the Quit would
have (the batch list among them), keeps both unsaved pictures again (their new copies in
place of the old, none twice) and ends with the signal; the next
start says they were kept when Ordalith was ended, and Delete lets them go."""

import glob
import os
import plistlib
import signal

from journey import Session, main, wait_until
from plugin_host_journey import install_fixtures


def journey():
    from PIL import Image
    with Session(accessibility=True) as s:
        install_fixtures(s.env()["XDG_DATA_HOME"])
        kept = os.path.join(s.env()["XDG_STATE_HOME"], "Ordalith", "Unsaved Pictures")
        source = os.path.join(s.work, "photo.png")
        Image.new("RGB", (64, 48), (40, 90, 200)).save(source)
        os.environ["OD_ACQUIRE_CRASH"] = "2"
        first = s.launch(source)
        win = s.wait_window(r"^photo\.png")
        s.menu(win, "Adjust", "Invert")
        s.menu(win, "File", "Import", "Gradient Scanner")
        status = s.wait_exit(first, 60)
        assert status != 0, "the program ended normally (%d): the module did not crash it" % status
        del os.environ["OD_ACQUIRE_CRASH"]

        copies = sorted(glob.glob(os.path.join(kept, "*.tiff")))
        assert len(copies) == 2, "kept: %r" % copies
        inverted = [c for c in copies if "photo" in os.path.basename(c)]
        assert inverted, "the inverted photo was not kept: %r" % copies
        assert Image.open(inverted[0]).convert("RGB").getpixel((5, 5)) == (215, 165, 55), \
            "the kept photo is not the inverted one"
        scanned = [c for c in copies if "Scanned Image" in os.path.basename(c)]
        assert scanned and Image.open(scanned[0]).size == (64, 48), "the module's picture was not kept: %r" % copies

        second = s.launch()
        # The note that names the module set aside comes first; the question once it is read.
        note = s.wait_window(r"^Plug-in Set Aside$", 60)
        s.press(s.wait_control(note, name="^OK$", role="push button"))
        s.wait_no_window(r"^Plug-in Set Aside$")
        s.wait_control(None, name=r"^2 unsaved items were kept when a plug-in ended Ordalith\.$",
                       role="label", timeout=60)
        s.press(s.wait_control(None, name="^Open$", role="push button"))
        s.wait_window(r"^photo(\.png)?( \(|\*| —|$)", 60)
        s.wait_window(r"^Scanned Image  0000( \(|\*| —|$)", 60)
        # The copies stay while the pictures they gave back are unsaved.
        assert len(glob.glob(os.path.join(kept, "*.tiff"))) == 2, "a copy went before its picture was let go"

        preferences = os.path.join(s.env()["XDG_CONFIG_HOME"], "Ordalith", "com.quenbright.ordalith9.plist")
        second.send_signal(signal.SIGTERM)
        status = s.wait_exit(second, 20)
        assert status == -signal.SIGTERM, "told to end, the program ended with %d" % status
        # The settings the Quit writes (the batch list among them) were written too.
        with open(preferences, "rb") as f:
            assert "batches" in plistlib.load(f), "the batch list was not written when told to end"
        copies = sorted(glob.glob(os.path.join(kept, "*.tiff")))
        assert len(copies) == 2, "kept when told to end: %r" % copies
        inverted = [c for c in copies if "photo" in os.path.basename(c)]
        assert inverted and Image.open(inverted[0]).convert("RGB").getpixel((5, 5)) == (215, 165, 55), \
            "the inverted photo was not kept when told to end: %r" % copies
        s.launch()
        s.wait_control(None, name=r"^2 unsaved items were kept when Ordalith was ended\.$", role="label", timeout=60)
        s.press(s.wait_control(None, name="^Delete$", role="push button"))
        # no doom: Delete removes two files; the folder emptying is all that is awaited
        wait_until(lambda: not os.listdir(kept), 30, "the kept copies and their note to go")


if __name__ == "__main__":
    main(journey)
