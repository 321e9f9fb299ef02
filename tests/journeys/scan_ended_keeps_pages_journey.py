"""Scanned pages outlive a request to end after the scan: over SANE's "test" backend (whose
reader sets its own action for SIGTERM) one page is scanned in the Acquire window, then
the program is told to end (SIGTERM, as at logout). It ends with the signal, and the page
is kept for the next start under the state folder (Pillow reads the backend's black)."""

import signal

from journey import Session, main, require_tools
from scan_pages_journey import assert_black_page_kept, kept_unsaved_folder, one_page_scanned, use_test_backend


def journey():
    require_tools("scanimage")
    with Session(accessibility=True) as s:
        use_test_backend(s)
        kept = kept_unsaved_folder(s)
        app, scanner = one_page_scanned(s)
        app.send_signal(signal.SIGTERM)
        status = s.wait_exit(app, 30)
        assert status == -signal.SIGTERM, "told to end after a scan, the program ended with %d" % status
        assert_black_page_kept(kept)


if __name__ == "__main__":
    main(journey)
