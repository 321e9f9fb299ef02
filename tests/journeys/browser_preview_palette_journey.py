"""View > Preview in Palette shows the browser's preview in a floating palette: its
picture of the selected photo matches Pillow's downscaling of the file, the palette
follows the selection, and choosing the item again puts the preview back."""

import os

from browser_preview_picture_journey import browse_and_select_first, COLOURS, photo_folder, picture_error
from journey import Session, extents, full_size, is_showing, main, wait_until


def journey():
    size = (6000, 4000) if full_size() else (600, 400)
    with Session(accessibility=True) as s:
        folder, originals = photo_folder(s, size)
        app, browser, shots = browse_and_select_first(s, folder, COLOURS[0])

        s.menu(browser, "View", "Preview in Palette")
        s.wait_window("^Preview$")
        s.wait_control("^Preview$", name="Preview Picture")

        def shows(index):
            # Each newly selected photo has a preview of its own: it is looked up anew.
            shown = [c for c in s.controls("^Preview$", name="Preview Picture") if is_showing(c)]
            if len(shown) != 1:
                return False
            return picture_error(s.screenshot(os.path.join(shots, "palette.png")), extents(shown[0]),
                                 originals[index]) <= 3

        wait_until(lambda: shows(0), 60, "the first photo in the palette")
        s.key(browser, "Right")
        wait_until(lambda: shows(1), 60, "the second photo in the palette")

        s.menu(browser, "View", "Preview in Palette")
        s.wait_no_window("^Preview$")
        pane = s.wait_control("^pictures$", name="Preview Picture")
        wait_until(lambda: is_showing(pane), 30, "the preview back in the browser")

        s.key(browser, "ctrl+q")
        assert s.wait_exit(app, 60) == 0


if __name__ == "__main__":
    main(journey)
