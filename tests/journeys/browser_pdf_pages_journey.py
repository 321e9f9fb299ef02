"""The page arrows step through a PDF's pages in the browser: a folder holds a PDF of
three pages, each of its own two colours (top and bottom halves); `ordalith -browser
FOLDER` draws the thumbnail of page 1. Pointing at the thumbnail shows the arrows, the
previous one disabled; Next shows page 2, then page 3 (Next now disabled), Previous page
2 again. Each time the drawn cell is compared with pdftoppm's rendering of that page,
fitted to the cell: close upright, far upside down and far from the other pages."""

import os
import subprocess

from PIL import Image

import photos
from journey import Session, is_enabled, is_showing as photos_showing, main, require_tools, wait_until

PAGES = [((220, 30, 30), (30, 30, 220)), ((30, 200, 40), (220, 200, 20)), ((200, 30, 200), (20, 200, 200))]
CLOSE = 12.0
FAR = 40.0


def make_pdf(path, width, height):
    ps = ["%!PS", "<< /PageSize [%d %d] >> setpagedevice" % (width, height)]
    for top, bottom in PAGES:
        for colour, y in ((bottom, 0), (top, height // 2)):
            ps.append("%.3f %.3f %.3f setrgbcolor 0 %d %d %d rectfill" % (
                colour[0] / 255, colour[1] / 255, colour[2] / 255, y, width, height // 2))
        ps.append("showpage")
    with open(path + ".ps", "w") as f:
        f.write("\n".join(ps) + "\n")
    subprocess.run(["ps2pdf", "-dAutoRotatePages=/None", path + ".ps", path], check=True)
    os.remove(path + ".ps")


def rendered_pages(s, pdf):
    """pdftoppm's rendering of each page, as Pillow pictures."""
    out = os.path.join(s.dir, "page")
    subprocess.run(["pdftoppm", "-r", "36", "-png", pdf, out], check=True)
    names = sorted(n for n in os.listdir(s.dir) if n.startswith("page") and n.endswith(".png"))
    return [Image.open(os.path.join(s.dir, n)).convert("RGB") for n in names]


def cell_box(s, window):
    """The thumbnail's box: the leftmost picture (the side pane may show a preview too)."""
    shot = os.path.join(s.dir, "cell.png")
    s.screenshot(shot, window)
    boxes = photos.picture_boxes(Image.open(shot))
    return min(boxes) if boxes else None


def drawn_cell(s, window, box=None):
    """The thumbnail's picture; once the item is selected its highlighted name is
    saturated too, so the box found before (the pages are of one size) is cropped."""
    found = cell_box(s, window)
    box = box or found
    return Image.open(os.path.join(s.dir, "cell.png")).convert("RGB").crop(box) if found else None


def wait_page(s, window, pages, n, box=None):
    """Waits until the cell shows page n (0-based), and checks it against the others."""
    def shows():
        cell = drawn_cell(s, window, box)
        if cell is None or photos.mean_difference(cell, pages[n]) > CLOSE:
            return None
        return cell
    cell = wait_until(shows, 60, "the thumbnail of page %d" % (n + 1), interval=0.2)
    flipped = photos.mean_difference(cell, pages[n].transpose(Image.Transpose.FLIP_TOP_BOTTOM))
    assert flipped >= FAR, "page %d does not tell upright from upside down (%.1f)" % (n + 1, flipped)
    for other in range(len(pages)):
        if other != n:
            d = photos.mean_difference(cell, pages[other])
            assert d >= FAR, "the cell of page %d looks like page %d (%.1f)" % (n + 1, other + 1, d)
    print("page %d drawn %dx%d, upright %.1f" % (n + 1, cell.width, cell.height,
                                                 photos.mean_difference(cell, pages[n])))
    return cell


def journey():
    require_tools("ps2pdf", "pdftoppm")
    with Session(accessibility=True) as s:
        folder = os.path.join(s.home, "Docs")
        os.makedirs(folder)
        pdf = os.path.join(folder, "pages.pdf")
        make_pdf(pdf, 300, 200)
        pages = rendered_pages(s, pdf)
        assert len(pages) == 3, len(pages)

        p = s.launch("-browser", folder)
        window = s.wait_window("^Docs$")
        cell = wait_page(s, window, pages, 0)
        left, top, right, bottom = cell_box(s, window)
        wx, wy, ww, wh = s.geometry(window)

        def arrow(name):
            """Points at the thumbnail, which shows the arrows over it, and answers one."""
            s.run(["xdotool", "mousemove", "--sync", str(wx + (left + right) // 2), str(wy + top + 5)])
            return s.wait_control(window, name=name, role="push button")

        def arrows_state():
            found = [(c.get_name(), is_enabled(c), photos_showing(c))
                     for c in s.controls(window, name="(Previous|Next) Page", role="push button")]
            return "the arrows (name, enabled, showing) %s, the pointer at %s" % (
                found, s.run(["xdotool", "getmouselocation"], check=False).strip())

        def step(name, page):
            s.press(arrow(name))
            # The press is answered before the pointer moves on: the arrows enable for the
            # page turned to (Previous past the first, Next before the last).
            wait_until(lambda: is_enabled(s.wait_control(window, name="Previous Page", role="push button")) == (page > 0)
                       and is_enabled(s.wait_control(window, name="Next Page", role="push button")) == (page < 2),
                       10, lambda: "the arrows of page %d after %s: %s" % (page + 1, name, arrows_state()))
            # Away from the thumbnail the arrows go, and the page is seen whole.
            s.run(["xdotool", "mousemove", "--sync", str(wx + ww // 2), str(wy + wh - 60)])
            wait_until(lambda: not s.controls(window, name="Next Page", role="push button") or
                       not any(photos_showing(c) for c in s.controls(window, name="Next Page", role="push button")),
                       10, lambda: "the arrows to go: %s" % arrows_state())
            return wait_page(s, window, pages, page, (left, top, right, bottom))

        nxt, prev = arrow("Next Page"), s.wait_control(window, name="Previous Page", role="push button")
        wait_until(lambda: not is_enabled(prev) and is_enabled(nxt), 10, "previous disabled, next enabled on page 1")
        step("Next Page", 1)
        step("Next Page", 2)
        wait_until(lambda: not is_enabled(arrow("Next Page")), 10, "next disabled on the last page")
        step("Previous Page", 1)
        assert cell.size[0] > cell.size[1], "the landscape page is not drawn wider than high: %s" % (cell.size,)
        photos.quit_program(s, window, p)


if __name__ == "__main__":
    main(journey)
