"""Pages documents converted to PDF from the Convert and Modify window: source and
destination chosen in the folder panels, PDF chosen in the format popup, every file
selected and Convert pressed. A document with a QuickLook preview (made by img2pdf, two
pages) gives a PDF byte for byte equal to that preview; one without a preview gives no
output."""

import os
import subprocess
import zipfile

from PIL import Image

from convert_run_journey import choose_action, converted, open_convert_between, start_run
from journey import Session, main, require_tools, wait_until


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
    require_tools("img2pdf", "pdfinfo")
    with Session(accessibility=True) as s:
        pictures = os.path.join(s.home, "Pictures")
        src, out = os.path.join(pictures, "documents"), os.path.join(pictures, "out")
        preview = make_sources(src, s.dir)
        os.makedirs(out)

        browser = open_convert_between(s, src, out)
        # The format popup shows JPEG at first; PDF typed into its list.
        choose_action(s, browser, "PDF", "PDF", shown="JPEG")
        start_run(s, browser, lambda: converted(out) or s.windows("^Conversion Report$"), timeout=60)
        wait_until(lambda: "letter.pdf" in converted(out), 120, "letter.pdf in the destination")
        report = s.wait_window("^Conversion Report$", 120)
        s.key(report, "Return")

        names = converted(out)
        assert names == ["letter.pdf"], names
        with open(os.path.join(out, "letter.pdf"), "rb") as made, open(preview, "rb") as own:
            assert made.read() == own.read(), "letter.pdf is not the document's own preview"
        info = subprocess.run(["pdfinfo", os.path.join(out, "letter.pdf")], capture_output=True, text=True,
                              check=True).stdout
        assert any(line.split() == ["Pages:", "2"] for line in info.splitlines()), info


if __name__ == "__main__":
    main(journey)
