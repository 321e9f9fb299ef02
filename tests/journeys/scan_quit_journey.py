"""Ctrl+Q with scanned pages waiting: over SANE's "test" backend, File > Import > Acquire
from Scanner…, one page scanned, and while the scanner's window waits for the next one,
Ctrl+Q in the picture's window. Before anything ends the pages' save panel comes; the
path typed there gets the page (tiffinfo, pdfinfo), and then the program ends by
itself. Twenty runs, TIFF and PDF sessions in turn (ten each, a launch of the program
each): the question must come every time; a run whose program ends before it, or stays
up idle after the page is saved, fails at once, naming the run and its session."""

import os
import re
import subprocess

from journey import Session, main, quit_doom, require_tools, wait_until
from scan_pages_journey import backend, open_scanner, save_in_panel, set_preferences

RUNS = 20


def journey():
    require_tools("scanimage", "tiffinfo", "pdfinfo")
    from PIL import Image
    with Session(accessibility=True) as s:
        config = os.path.join(s.dir, "sane")
        backend(config)
        os.environ["SANE_CONFIG_DIR"] = config
        picture = os.path.join(s.work, "picture.png")
        Image.new("RGB", (40, 30), (200, 100, 50)).save(picture)
        set_preferences(s, ScanlinkMultipageOpenAfterSaving=False)
        for run in range(RUNS):
            kind = run % 2
            set_preferences(s, ScanlinkScanType=kind)
            app = s.launch(picture)
            win = s.wait_window(r"^picture\.png")
            scanner = open_scanner(s, win, choose=run == 0)  # the scanner chosen once is kept
            s.press(s.wait_control(scanner, name="Scan", role="push button"))
            s.wait_control(scanner, name="1 page scanned", role="label", timeout=60)
            s.key(win, "ctrl+q")
            session = "PDF" if kind else "TIFF"

            def ended():
                if app.poll() is None:
                    return None
                app.end_judged = True
                return "run %d (%s session): the program ended (status %d) without asking for the waiting page" % (
                    run, session, app.returncode)

            wait_until(lambda: s.windows("^Save Scanned Pages$"), 60, "the waiting page's save panel", doomed=ended)
            path = os.path.join(s.work, "waiting-%d.%s" % (run, "pdf" if kind else "tif"))
            save_in_panel(s, path)
            # The quit goes on once the page is saved: a program that stays idle with its
            # windows up (or asks again) has dropped it.
            wait_until(lambda: app.poll() is not None, 60, "run %d (%s session): the program's end after the page "
                       "was saved" % (run, session), doomed=quit_doom(s))
            app.end_judged = True
            assert app.returncode == 0, "run %d: the program ended with status %d after the pages were saved" % (
                run, app.returncode)
            tool = ["pdfinfo", path] if kind else ["tiffinfo", path]
            info = subprocess.run(tool, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True).stdout
            pages = len(re.findall(r"^Pages:\s+1$", info, re.M)) if kind else info.count("TIFF Directory")
            assert pages == 1, "run %d: %s does not hold the one page:\n%s" % (run, path, info)
        print("the quit asked for the waiting page in %d of %d runs (TIFF and PDF sessions in turn)" % (RUNS, RUNS))


if __name__ == "__main__":
    main(journey)
