"""Scanned pages outlive the display: over SANE's "test" backend one page is scanned in
the Acquire window, then the X server goes under the program (a logout that takes the
display first). The program ends with status 1, never a crash on its way out (the
scanner's objects are not torn down after the display went), and the page is kept for the
next start under the state folder (Pillow reads the backend's black)."""

import glob
import os

from journey import Session, main, require_tools
from scan_pages_journey import one_page_scanned, use_test_backend


def journey():
    require_tools("scanimage")
    from PIL import Image
    with Session(accessibility=True) as s:
        use_test_backend(s)
        kept = os.path.join(s.env()["XDG_STATE_HOME"], "Ordalith", "Unsaved Pictures")
        app, scanner = one_page_scanned(s)
        display = s._processes[0]
        display.kill()
        display.wait()
        status = s.wait_exit(app, 30)
        assert status == 1, "without its display after a scan, the program ended with %d" % status
        copies = glob.glob(os.path.join(kept, "*.tiff"))
        assert copies, "the scanned page was not kept: %r" % (os.listdir(kept) if os.path.isdir(kept) else None)
        pages = [Image.open(c).convert("L").getextrema() for c in copies]
        assert (0, 0) in pages, "no kept copy is the backend's black page: %r" % pages


if __name__ == "__main__":
    main(journey)
