"""Scanned pages outlive the display: over SANE's "test" backend one page is scanned in
the Acquire window, then the X server goes under the program (a logout that takes the
display first). The program ends with status 1, never a crash on its way out (the
scanner's objects are not torn down after the display went), and the page is kept for the
next start under the state folder (Pillow reads the backend's black)."""


from journey import Session, main, require_tools
from scan_pages_journey import assert_black_page_kept, kept_unsaved_folder, one_page_scanned, use_test_backend


def journey():
    require_tools("scanimage")
    with Session(accessibility=True) as s:
        use_test_backend(s)
        kept = kept_unsaved_folder(s)
        app, scanner = one_page_scanned(s)
        display = s._processes[0]
        display.kill()
        display.wait()
        status = s.wait_exit(app, 30)
        assert status == 1, "without its display after a scan, the program ended with %d" % status
        assert_black_page_kept(kept)


if __name__ == "__main__":
    main(journey)
