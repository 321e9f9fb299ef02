"""Every item of the browser's menu bar chosen in turn, on a folder of four camera JPEGs,
first with nothing selected and then with the first photo selected: each enabled item
shows an effect (a window, the view, the title, the clipboard, a file) and the program
stays up. Its behaviour does not depend on the folder's size: a small one serves."""

import os

import photos
from journey import Session, extents, main, require_tools, wait_until
from menu_walk import ENDING, Walk, report_all

SKIP = {
    **ENDING,
    ("File", "Move to Trash"): "takes the selected photo away from the walk",
    ("File", "Delete Immediately"): "takes the selected photo away from the walk",
}

# Failures the walk finds that are not mended yet, with the reason.
KNOWN = {
    ("View", "Browser"): "not looked into yet: changed nothing in the browser it names",
    ("Image", "Full Screen"): "not mended: enabled over the listed photos with nothing selected, it shows no "
                              "full-screen view",
    ("Window", "Next Window"): "enabled while one window is open, where there is no other to go to",
    ("Window", "Previous Window"): "enabled while one window is open, where there is no other to go to",
}


def view_area(walk):
    """The browser without its folder tree, which lists the folders other programs make
    and take away meanwhile: from the file view's bar (its Folders button) to the right."""
    x, y, w, h = walk.s.geometry(walk.win)
    # An earlier walk's View > Show Folders may have left the tree (and its button) hidden.
    button = walk.s.control(walk.win, name="Folders")
    left = extents(button)[0] if button is not None and extents(button)[2] > 0 else x
    return left, y, x + w - left, h


def journey():
    require_tools("xclip")
    with Session(accessibility=True) as s:
        folder = os.path.join(s.work, "photos")
        photos.camera_folder(folder, 4, (320, 240), distinct=4)
        walks = []
        for selected in (False, True):
            def start(s, selected=selected):
                app = s.launch("-browser", folder)
                browser = s.wait_window("^photos$")
                if selected:
                    photos.click_first_thumbnail(s, browser, 4)
                else:
                    shot = os.path.join(s.dir, "drawn.png")
                    wait_until(lambda: (photos.screen_drawn(s, browser, shot) or 0) >= 4, 60, "4 thumbnails drawn")
                return app, browser
            walk = Walk(s, start, skip=SKIP, known=KNOWN, area=view_area)
            try:
                walk.run()
            finally:
                walk.end_started()
            walks.append(("browser with %s" % ("the first photo selected" if selected else "nothing selected"), walk))
        report_all(walks)

if __name__ == "__main__":
    main(journey)
