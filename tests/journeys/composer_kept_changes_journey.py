"""The adjustments composer's unsaved changes outlive a request to end: the composer gets
its shadows raised, then the program is told to end (SIGTERM, as at logout) and keeps the
changes. The next start offers them back, and Open shows them again on their photo in the
composer, as its unsaved changes there (the photo itself is not written yet, ExifTool reads
no shadows), and the kept copy stays while they are unsaved (a crash then leaves them to the next
start). Ctrl+Q then writes them into the photo, as the composer's
Quit does: ExifTool reads the raised shadows in the photo's XMP, and the copy is gone."""

import glob
import os
import signal

from adjustments_composer_journey import make_folder, shadows_raised_in_composer, xmp
from journey import Session, main, require_tools, text, wait_until


def journey():
    require_tools("exiftool")
    with Session(accessibility=True) as s:
        kept = os.path.join(s.env()["XDG_STATE_HOME"], "Ordalith", "Unsaved Pictures")
        folder, (photo,) = make_folder(s, 1, (240, 180))
        first, _, _ = shadows_raised_in_composer(s, folder)
        first.send_signal(signal.SIGTERM)
        assert s.wait_exit(first, 30) == -signal.SIGTERM, "told to end, the program did not end with the signal"
        copies = glob.glob(os.path.join(kept, "*A00.jpg"))
        assert len(copies) == 1, "the composer's changes were not kept: %r" % os.listdir(kept)
        assert "Shadows" not in xmp(photo), "the photo was written when the program was told to end"

        second = s.launch()
        s.wait_control(None, name=r"^An unsaved item was kept when Ordalith was ended\.$", role="label", timeout=60)
        s.press(s.wait_control(None, name="^Open$", role="push button"))
        composer = s.wait_window(r"^Varnel \u23af A00\.jpg$", 60)
        shadows_shown(s, composer)
        assert glob.glob(os.path.join(kept, "*A00.jpg")), "the kept copy went while its changes were unsaved"
        assert "Shadows" not in xmp(photo), "the photo was written before the user saved"
        # Still there a moment later: the composer took the changes and kept their copy.
        wait_until(lambda: s.controls(composer, name="Shadows Value"), 5, "the composer's shadows field")
        assert glob.glob(os.path.join(kept, "*A00.jpg")), "the kept copy went while its changes were unsaved"

        s.key(composer, "ctrl+q")
        assert s.wait_exit(second, 60) == 0, "the program did not end cleanly"
        tags = xmp(photo)
        assert abs(float(tags.get("Shadows", "nan")) - 0.4) < 1e-9, "the kept changes are not on the photo: %r" % tags
        assert not os.listdir(kept), "the kept copy outlived its changes written: %r" % os.listdir(kept)


def shadows_shown(s, composer):
    """The composer shows the kept changes on its photo: the shadows read 0.40."""
    def raised():
        try:
            return abs(float(text(s.control(composer, name="Shadows Value")).replace(",", ".")) - 0.4) < 1e-9
        except (TypeError, ValueError, AttributeError):
            return False
    wait_until(raised, 20, "the composer to show the kept shadows")


if __name__ == "__main__":
    main(journey)
