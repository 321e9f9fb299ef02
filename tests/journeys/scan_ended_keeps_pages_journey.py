"""Scanned pages outlive a request to end after the scan: over SANE's "test" backend (whose
reader sets its own action for SIGTERM) one page is scanned in the Acquire window, then
the program is told to end (SIGTERM, as at logout). It ends with the signal, and the page
is kept for the next start under the state folder (Pillow reads the backend's black)."""

import glob
import os
import signal

from journey import Session, main, require_tools
from scan_pages_journey import one_page_scanned, use_test_backend


def journey():
    require_tools("scanimage")
    from PIL import Image
    with Session(accessibility=True) as s:
        use_test_backend(s)
        kept = os.path.join(s.env()["XDG_STATE_HOME"], "Ordalith", "Unsaved Pictures")
        app, scanner = one_page_scanned(s)
        app.send_signal(signal.SIGTERM)
        status = s.wait_exit(app, 30)
        assert status == -signal.SIGTERM, "told to end after a scan, the program ended with %d" % status
        copies = glob.glob(os.path.join(kept, "*.tiff"))
        assert copies, "the scanned page was not kept: %r" % (os.listdir(kept) if os.path.isdir(kept) else None)
        pages = [Image.open(c).convert("L").getextrema() for c in copies]
        assert (0, 0) in pages, "no kept copy is the backend's black page: %r" % pages


if __name__ == "__main__":
    main(journey)
