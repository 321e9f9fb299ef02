"""The picture catalogue's page format beyond the active save formats: in the options of
a "Picture Catalog" run from the Convert and Modify window, the page format popup's
"Show All" lists every save format, and TGA, which is not among the active ones, is
chosen there. The file name takes the extension .tga, and the destination then holds
the catalogue's pages as TGA files of the default page size (640 x 480, `identify`)."""

import os
import subprocess

import photos
from convert_picture_catalog_journey import run_action
from convert_run_journey import choose_folder, open_convert_window
from journey import Session, idle_before, main, require_tools, text, wait_until


def journey():
    require_tools("identify")
    with Session(accessibility=True) as s:
        pictures = os.path.join(s.home, "Pictures")
        src, out = os.path.join(pictures, "src"), os.path.join(pictures, "catalogue")
        photos.camera_folder(src, 6, (800, 600), distinct=3)
        os.makedirs(out)

        s.launch("-browser", src)
        browser = s.wait_front_window(".", min_width=800)
        open_convert_window(s, browser)
        choose_folder(s, browser, "From\u2026", src)
        choose_folder(s, browser, "To\u2026", out)

        def tga_pages(dialog):
            name = s.wait_control(dialog, name="File name", role="text")

            def pick(typed):
                # The page format popup, named by its current choice (JPEG at first):
                # opened, the item's first letters typed into its list and taken.
                popup = s.control(dialog, name="JPEG", role="combo box")
                if popup is not None:
                    s.press(popup)
                    wait_until(lambda: s.app_windows(), 5, "the popup")
                    s.type(None, typed)
                    s.key(None, "Return")

            # TGA is not offered until "Show All" has listed every format: typed at
            # first, it reaches no item, and the name keeps its extension.
            def all_listed():
                if s.control(dialog, name="TGA", role="combo box") is not None:
                    return True
                pick("Show All")
                pick("TGA")
                return None
            wait_until(all_listed, 90, "TGA chosen after Show All", interval=2.0)
            wait_until(lambda: text(name) == "catalog.tga", 20, "the file name taking .tga")
        run_action(s, browser, "Picture", "Picture Catalog", "Picture Catalog", tga_pages)

        def pages():
            return sorted(n for n in os.listdir(out) if not n.startswith("."))

        def whole():
            names = pages()
            if not names:
                return False
            for n in names:
                r = subprocess.run(["identify", "-format", "%w %h", os.path.join(out, n)], capture_output=True,
                                   text=True)
                if r.returncode != 0 or r.stdout.strip() != "640 480" or not n.endswith(".tga"):
                    return False
            return True
        wait_until(whole, 300, "the catalogue's TGA pages", interval=1.0,
                   doomed=idle_before(s, whole, "the catalogue's TGA pages"))
        s.wait_no_window("^Progress$", 300)
        assert whole(), "pages: %s" % pages()


if __name__ == "__main__":
    main(journey)
