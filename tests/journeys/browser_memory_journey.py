"""The browser stays within its memory: a folder of camera JPEGs is paged through (Page
Down, each screen drawn) at zoom 2 in `ordalith -browser FOLDER`, once with 1,000 files
and once with 5,000 (at full size); the peak resident size (VmHWM) of the larger run is
within 10 % of the smaller one's and below 400 MiB: off-screen items keep no drawn
copies and the preview cache keeps its allowance. The peak grows while the caches fill
(over about the smaller folder's pages) and hardly after: the larger run's pages past the
smaller run's count add within 10 % to its peak (a loaded machine draws fewer previews
per page, so the cache fills later), what is kept for each file seen. The
sanitizer build pages through 40 and 200 files and checks no sizes."""

import hashlib
import os
import time

from PIL import Image

from journey import Session, full_size, main
import photos

ZOOM_2 = "<plist><real>2</real></plist>"
MIB = 1024


def browse(s, folder, count, mark_at=0):
    """Pages through the folder; returns the peak, the pages shown and the peak when page
    mark_at was drawn (None without one)."""
    p = s.launch("-browser", folder, "-ODBrowserZoom", ZOOM_2, log_name=os.path.basename(folder) + ".log")
    window = s.wait_window("^%s$" % os.path.basename(folder))
    pages = []
    marked = []

    shot = os.path.join(s.dir, "page.bmp")
    # The pages the folder needs, from the most thumbnails a page has shown: a first page
    # looked at before its every thumbnail is drawn (a loaded machine) shows fewer.
    expected = []

    def look():
        with open(shot, "rb") as f:
            return hashlib.sha256(f.read()).hexdigest()

    def on_page(n, seconds):
        seen = look()
        if pages and seen == pages[-1][0]:
            # The same screen again: the end, or a Page Down the program has not taken yet
            # (a loaded machine). Once the program has settled, the screen says which.
            photos.wait_page_drawn(s, window, shot, "page %d drawn once the program took its Page Down" % n)
            seen = look()
        pages.append((seen, seconds))
        boxes = photos.picture_boxes(Image.open(shot))
        first = not expected
        if first or count / max(1, len(boxes)) < expected[0]:
            expected[:] = [count / max(1, len(boxes))]
        if not first and pages[-1][0] == pages[-2][0] and n < 0.9 * expected[0]:
            # Page Down changed nothing before the end: the grid is given the keyboard again.
            x, y, _, _ = s.geometry(window)
            left, top, right, bottom = boxes[0]
            s.click(x + (left + right) // 2, y + (top + bottom) // 2)
        if n == mark_at:
            marked.append(photos.peak_memory_kib(p.pid))
        if n % 25 == 0:
            print("  page %d: %.0f MiB at its peak" % (n, photos.peak_memory_kib(p.pid) / MIB), flush=True)

    started = time.monotonic()
    # The end of the grid: Page Down shows the same screen again, twice.
    shown = photos.page_through(s, window, lambda: len(pages) > 2 and len({h for h, _ in pages[-3:]}) == 1,
                                2 * count, on_page, settle=False)
    assert shown >= 0.9 * expected[0], "%d pages shown of about %.0f" % (shown, expected[0])
    peak = photos.peak_memory_kib(p.pid)
    photos.quit_program(s, window, p)
    steps = sorted(seconds for _, seconds in pages[1:])
    print("%d files: %d pages in %.1f s (a page drawn in %.2f s at the median), peak %.0f MiB"
          % (count, shown, time.monotonic() - started, steps[len(steps) // 2] if steps else 0, peak / MIB))
    return peak, shown, marked[0] if marked else None


def journey():
    small, large = (1000, 5000) if full_size() else (40, 200)
    side = (4000, 3000) if full_size() else (1200, 900)
    with Session() as s:
        peaks = {}
        small_pages = 0
        for count in (small, large):
            folder = os.path.join(s.home, "Folder%d" % count)
            photos.camera_folder(folder, count, side)
            peaks[count], shown, at_small_pages = browse(s, folder, count, small_pages)
            small_pages = small_pages or shown
        ratio = peaks[large] / peaks[small]
        print("peak with %d files / with %d: %.2f" % (large, small, ratio))
        print("peak of the %d-file run after %d pages: %.0f MiB, after all: %.0f MiB"
              % (large, small_pages, at_small_pages / MIB, peaks[large] / MIB))
        if not full_size():
            return  # the sanitizer's quarantine of freed blocks makes sizes meaningless there
        assert peaks[large] <= 1.10 * at_small_pages, (
            "the pages past the first %d took the peak from %.0f to %.0f MiB: something is kept for each file seen"
            % (small_pages, at_small_pages / MIB, peaks[large] / MIB))
        assert ratio <= 1.10, "%d files took %.0f MiB, %d took %.0f MiB" % (
            large, peaks[large] / MIB, small, peaks[small] / MIB)
        assert peaks[large] < 400 * MIB, "the peak was %.0f MiB" % (peaks[large] / MIB)


if __name__ == "__main__":
    main(journey)
