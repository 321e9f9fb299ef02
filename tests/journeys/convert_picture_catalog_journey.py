"""A picture catalogue from the Convert and Modify window: source and destination chosen
in the folder panels, the action popup set to "Picture Catalog", every photo selected and
Convert pressed; the catalogue's options ("Picture Catalog") are confirmed with Return.
The options dialog's page format is set to PNG first, which gives the pages' file name
the extension .png, and the file name is then typed as "Trip.png". The destination then
holds the catalogue's PNG pages, each named after "Trip" and of the default page size
(640 x 480, `identify`), and as many as the default grid needs for the photos."""

import math
import os
import subprocess

import photos
from convert_run_journey import choose_action, choose_folder, convert_until_window, open_convert_window, select_and_convert
from journey import Session, full_size, idle_before, main, require_tools, text, wait_until
from rename_by_pattern_journey import fill


def run_action(s, browser, typed, title, dialog_title=None, in_dialog=None):
    """Sets the action popup to the action whose title starts with `typed`, selects every
    file of the source view and presses Convert; confirms the options dialog when the
    action has one (after in_dialog(dialog) when given)."""
    choose_action(s, browser, title, typed)
    if not dialog_title:
        select_and_convert(s, browser)
        return
    dialog = convert_until_window(s, browser, "^%s$" % dialog_title, "the run of \"%s\"" % title)
    if in_dialog:
        in_dialog(dialog)
    s.key(dialog, "Return")
    s.wait_no_window("^%s$" % dialog_title)


def journey():
    require_tools("identify")
    count = 120 if full_size() else 14
    with Session(accessibility=True) as s:
        pictures = os.path.join(s.home, "Pictures")
        src, out = os.path.join(pictures, "src"), os.path.join(pictures, "catalogue")
        photos.camera_folder(src, count, (1024, 768), distinct=4)
        os.makedirs(out)

        s.launch("-browser", src)
        browser = s.wait_front_window(".", min_width=800)
        open_convert_window(s, browser)
        choose_folder(s, browser, "From\u2026", src)
        choose_folder(s, browser, "To\u2026", out)

        def png_pages(dialog):
            # The page format popup (named by its current choice, JPEG at first): opened,
            # "PNG" typed into its list and taken.
            def chosen():
                if s.control(dialog, name="PNG", role="combo box") is not None:
                    return True
                popup = s.control(dialog, name="JPEG", role="combo box")
                if popup is not None:
                    s.press(popup)
                    wait_until(lambda: s.app_windows(), 5, "the popup")
                    s.type(None, "PNG")
                    s.key(None, "Return")
                return None
            wait_until(chosen, 60, "PNG pages", interval=2.0)
            name = s.wait_control(dialog, name="File name", role="text")
            wait_until(lambda: text(name) == "catalog.png", 20, "the file name taking .png")
            fill(s, name, "Trip.png")
        run_action(s, browser, "Picture", "Picture Catalog", "Picture Catalog", png_pages)

        # The default page: 640 x 480 with 64 x 52 thumbnails and the name under each.
        def pages():
            return sorted(n for n in os.listdir(out) if not n.startswith("."))

        def whole():
            names = pages()
            if not names:
                return False
            for n in names:
                r = subprocess.run(["identify", "-format", "%w %h", os.path.join(out, n)], capture_output=True,
                                   text=True)
                if (r.returncode != 0 or r.stdout.strip() != "640 480" or not n.endswith(".png")
                        or not n.startswith("Trip")):
                    return False
            return True
        # 640 // 66 = 9 columns; the rows are 52 + 2 + one caption line + 2 pixels high, so
        # with a line of 9-point text 5 to 8 of them fill the page. The pages come one by
        # one: the count is checked once the run has ended.
        possible = {math.ceil(count / (9 * rows)) for rows in range(5, 9)}
        wait_until(lambda: whole() and len(pages()) >= min(possible), 600, "the catalogue's pages", interval=1.0,
                   doomed=idle_before(s, lambda: whole() and len(pages()) >= min(possible), "the catalogue's pages"))
        s.wait_no_window("^Progress$", 600)
        assert whole() and len(pages()) in possible, "pages: %s" % pages()


if __name__ == "__main__":
    main(journey)
