"""Pages documents converted to PDF from the Convert and Modify window: source and
destination chosen in the folder panels, PDF chosen in the format popup, every file
selected and Convert pressed. A document with a QuickLook preview (made by img2pdf, two
pages) gives a PDF byte for byte equal to that preview; one without a preview gives no
output.

That PDF is then the source of the same window's "Scale by Factor": 40 % typed into the
Scale Factor dialog gives a copy whose two pages, of other shapes, are each 40 % of the
page's width and height as pdfinfo reads them (not 100 %, not one factor for both sides,
not turned), with the page's colour still filling it (pdftoppm)."""

import os
import subprocess
import zipfile

from PIL import Image

from convert_run_journey import (choose_action, choose_folder, converted, open_convert_between, press_convert,
                                 start_run)
from journey import Session, idle_before, main, replace_text, require_tools, wait_until

FACTOR = 40


def page_sizes(path):
    """Each page's width and height in points, as pdfinfo reads them."""
    info = subprocess.run(["pdfinfo", "-f", "1", "-l", "99", path], capture_output=True, text=True,
                          check=True).stdout
    return [tuple(float(v) for v in line.split(":", 1)[1].split()[0:3:2])
            for line in info.splitlines() if line.startswith("Page") and " size:" in line]


def scale_by_factor(s, browser, src, out):
    """Scale by Factor over the PDF in src into out, with FACTOR typed into its dialog."""
    choose_folder(s, browser, "From\u2026", src)
    choose_folder(s, browser, "To\u2026", out)
    choose_action(s, browser, "Scale by Factor", "Scale by", shown="Convert")
    dialog = press_convert(s, browser, lambda: s.windows("^Scale Factor$"), "the scale factor dialog", timeout=60)[0]
    field = s.wait_control(dialog, name="Scale factor", role="spin button")
    replace_text(s, field, str(FACTOR), window=dialog, expect=False)
    s.key(None, "Tab")
    wait_until(lambda: field.get_value_iface().get_current_value() == FACTOR, 10,
               lambda: "the factor to read %d, not %s" % (FACTOR, field.get_value_iface().get_current_value()))
    s.press(s.wait_control(dialog, name="OK", role="push button"))
    scaled = os.path.join(out, "letter.pdf")

    def stray():
        found = [n for n in converted(out) if n != "letter.pdf"]
        return "the destination holds %s" % found if found else None
    wait_until(lambda: os.path.exists(scaled), 60, "the scaled letter.pdf", doomed=stray)
    return scaled


def make_sources(folder, scratch):
    """letter.pages with a two-page preview, plain.pages without; answers the preview's path."""
    os.makedirs(folder)
    pages = []
    for i, (size, colour) in enumerate((((400, 300), (30, 160, 90)), ((200, 500), (200, 10, 10)))):
        path = os.path.join(scratch, "page%d.png" % i)
        Image.new("RGB", size, colour).save(path)
        pages.append(path)
    preview = os.path.join(scratch, "preview.pdf")
    subprocess.run(["img2pdf", "-o", preview] + pages, check=True)
    for name, with_preview in (("letter.pages", True), ("plain.pages", False)):
        with zipfile.ZipFile(os.path.join(folder, name), "w", zipfile.ZIP_DEFLATED) as z:
            z.writestr("index.xml", "<document/>")
            if with_preview:
                z.write(preview, "QuickLook/Preview.pdf")
    return preview


def journey():
    require_tools("img2pdf", "pdfinfo", "pdftoppm")
    with Session(accessibility=True) as s:
        pictures = os.path.join(s.home, "Pictures")
        src, out = os.path.join(pictures, "documents"), os.path.join(pictures, "out")
        preview = make_sources(src, s.dir)
        os.makedirs(out)

        browser = open_convert_between(s, src, out)
        # The format popup shows JPEG at first; PDF typed into its list.
        choose_action(s, browser, "PDF", "PDF", shown="JPEG")
        start_run(s, browser, lambda: converted(out) or s.windows("^Conversion Report$"), timeout=60)
        wait_until(lambda: "letter.pdf" in converted(out), 120, "letter.pdf in the destination",
                   doomed=idle_before(s, lambda: "letter.pdf" in converted(out), "letter.pdf in the destination"))
        report = s.wait_window("^Conversion Report$", 120)
        s.key(report, "Return")

        names = converted(out)
        assert names == ["letter.pdf"], names
        with open(os.path.join(out, "letter.pdf"), "rb") as made, open(preview, "rb") as own:
            assert made.read() == own.read(), "letter.pdf is not the document's own preview"
        info = subprocess.run(["pdfinfo", os.path.join(out, "letter.pdf")], capture_output=True, text=True,
                              check=True).stdout
        assert any(line.split() == ["Pages:", "2"] for line in info.splitlines()), info

        scaled_dir = os.path.join(pictures, "scaled")
        os.makedirs(scaled_dir)
        scaled = scale_by_factor(s, browser, out, scaled_dir)
        wanted = [(w * FACTOR / 100, h * FACTOR / 100) for w, h in page_sizes(preview)]
        found = page_sizes(scaled)
        print("the scaled pages: %s points" % found)
        assert len(found) == len(wanted) and all(abs(a - b) < 0.5 for f, w in zip(found, wanted)
                                                 for a, b in zip(f, w)), \
            "the scaled pages are %s points, not %d %% of the document's: %s" % (found, FACTOR, wanted)
        # Each page still shows its own colour: the content was scaled with its page.
        for page, colour in ((1, (30, 160, 90)), (2, (200, 10, 10))):
            picture = os.path.join(s.dir, "page")
            subprocess.run(["pdftoppm", "-png", "-r", "36", "-f", str(page), "-l", str(page), "-singlefile",
                            scaled, picture], check=True)
            with Image.open(picture + ".png") as im:
                w, h = im.size
                middle = im.convert("RGB").getpixel((w // 2, h // 2))
            assert all(abs(a - b) < 12 for a, b in zip(middle, colour)), \
                "page %d of the scaled PDF shows %s in its middle, not its colour %s" % (page, middle, colour)


if __name__ == "__main__":
    main(journey)
