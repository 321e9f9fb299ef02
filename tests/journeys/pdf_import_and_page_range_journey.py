"""Opening a PDF asks how its page becomes a picture, with the resolution typed as 144.
Cancel leaves a second PDF unopened, with no error. Then File > Export Pages as
PDF…: "0-999999,abc" is refused and asked for again, "2-3" writes a PDF of
the file's second and third pages (pdfinfo counts 2 pages; pdftoppm shows their bars).
Last, a page of 200 x 100 points was made a picture of 400 x 200 pixels (the saved PNG
of the first page, Pillow)."""

import os
import time
import re
import subprocess

from journey import Session, idle_before, main, require_tools, text, type_into, wait_until

IMPORT = "^PDF Import$"
RANGE = "^Export Page Range$"


def make_pdf(path, pages):
    # Each page says its number, so that the exported pages can be told apart.
    from PIL import Image, ImageDraw
    images = []
    for n in range(1, pages + 1):
        im = Image.new("RGB", (200, 100), (255, 255, 255))
        ImageDraw.Draw(im).rectangle((10, 10, 10 + 30 * n, 60), fill=(20, 40, 160))
        images.append(im)
    images[0].save(path, "PDF", resolution=72.0, save_all=True, append_images=images[1:])


def journey():
    from PIL import Image
    require_tools("pdfinfo")
    with Session(accessibility=True) as s:
        pdf = os.path.join(s.work, "pages.pdf")
        make_pdf(pdf, 4)
        other = os.path.join(s.work, "other.pdf")
        make_pdf(other, 1)

        app = s.launch(pdf)
        dialog = s.wait_window(IMPORT)
        resolution = s.wait_control(dialog, name="^Resolution$")
        type_into(s, dialog, resolution, "144")
        wait_until(lambda: text(resolution) == "144", 30, "the resolution 144 (%r)" % text(resolution))
        s.press(s.wait_control(dialog, name="^OK$", role="push button"))
        s.wait_no_window(IMPORT)
        win = s.wait_front_window(r"^pages\.pdf")
        # Cancel, for a file a second launch hands to the running program: nothing opens
        # and nothing is reported.
        before = set(s.app_windows())
        second = s.launch(other)
        assert s.wait_exit(second) == 0, "the second launch did not hand its file over"
        dialog = s.wait_window(IMPORT)
        s.press(s.wait_control(dialog, name="^Cancel$", role="push button"))
        s.wait_no_window(IMPORT)
        deadline = time.monotonic() + 3
        while time.monotonic() < deadline:
            assert not s.windows(r"^other\.pdf"), "a cancelled PDF opened"
            assert set(s.app_windows()) <= before, "a report followed the cancelled import"
            time.sleep(0.2)
        assert app.poll() is None, "the program ended (status %s)" % app.returncode

        def choose_export():
            s.menu(win, "File", "Export Pages as PDF\u2026")
            return s.wait_window(RANGE)

        ranges = choose_export()
        field = s.wait_control(ranges, role="text")
        wait_until(lambda: text(field) == "1-4", 30, "the whole file proposed (%r)" % text(field))
        type_into(s, ranges, field, "0-999999,abc")
        wait_until(lambda: text(field) == "0-999999,abc", 30, "the range typed (%r)" % text(field))
        s.key(ranges, "Return")
        # The refusal is a notice of its own; after it the range is asked for again.
        refusal = wait_until(lambda: [w for w in s.app_windows() if w not in (win, ranges)] or None, 30,
                             "the refusal of the range")[0]
        def refusal_closed():
            if refusal in s.app_windows():
                s.key(refusal, "Return")
                return False
            return True
        wait_until(refusal_closed, 30, "the refusal to close", interval=1.0)
        ranges = s.wait_window(RANGE)
        field = s.wait_control(ranges, role="text")
        type_into(s, ranges, field, "2-3")
        wait_until(lambda: text(field) == "2-3", 30, "the range typed (%r)" % text(field))
        s.key(ranges, "Return")
        # The file panel that follows has the same title as the range's dialog.
        panel = wait_until(lambda: [w for w in s.windows(RANGE) if w != ranges] or None, 30, "the file panel")[0]
        target = os.path.join(s.work, "two.pdf")
        s.key(panel, "ctrl+a")
        s.type(panel, target)
        s.key(panel, "Return")
        wait_until(lambda: os.path.exists(target) and os.path.getsize(target) > 0, 60, "the exported PDF",
                   doomed=idle_before(s, lambda: os.path.exists(target) and os.path.getsize(target) > 0,
                                      "the exported PDF"))
        info = subprocess.run(["pdfinfo", target], capture_output=True, text=True, check=True).stdout
        assert re.search(r"^Pages:\s+2$", info, re.M), info
        # The exported pages are the second and third: their bars are 60 and 90 points long.
        rendered = os.path.join(s.work, "exported")
        subprocess.run(["pdftoppm", "-r", "72", "-png", target, rendered], check=True)
        widths = []
        for name in sorted(f for f in os.listdir(s.work) if f.startswith("exported")):
            with Image.open(os.path.join(s.work, name)) as im:
                row = [im.convert("RGB").getpixel((x, 30)) for x in range(im.width)]
                widths.append(sum(1 for p in row if p[2] > 120 and p[0] < 80))
        assert [round(w / 30) for w in widths] == [2, 3], widths

        # The page as the dialog had it made (after the export: a Save As makes the
        # window the saved file's).
        # A document of several pages is saved a file per page.
        s.key(win, "ctrl+shift+s")
        panel = s.wait_window("^Save As$")
        s.key(panel, "ctrl+a")
        s.type(panel, "page.png")
        s.key(panel, "Return")
        first = os.path.join(s.work, "page 00001.png")
        first_saved = lambda: os.path.exists(first) and not s.windows("^Save As$")  # noqa: E731
        wait_until(first_saved, 60, "the first page saved", doomed=idle_before(s, first_saved, "the first page"))
        def saved_size():
            try:
                with Image.open(first) as im:
                    return im.size
            except OSError:
                return None
        wait_until(lambda: saved_size() == (400, 200), 30, "a page of 400 x 200 (%r)" % (saved_size(),))


if __name__ == "__main__":
    main(journey)
