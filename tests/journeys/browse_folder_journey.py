"""File > Browse Folder… opens a browser at the folder chosen in its panel ("Select folder
to browse"); closed, and the program quit and started again, File > Browse opens the last browsed folder at
once, without a panel."""

import os

import photos
from journey import Session, fill_folder_panel, main, wait_until

PANEL = "^Select folder to browse$"


def journey():
    with Session(accessibility=True) as s:
        folder = os.path.join(s.work, "holiday")
        os.makedirs(folder)
        photos.camera_folder(folder, 3, (64, 48), distinct=3)

        app = s.launch()
        menu_window = s.wait_window("^Ordalith$")
        s.activate(menu_window)
        s.menu(menu_window, "File", "Browse Folder\u2026")
        panel = wait_until(lambda: s.windows(PANEL), 60, "the folder panel", interval=0.5)[0]
        fill_folder_panel(s, panel, PANEL, folder)
        browser = s.wait_window("^holiday$", 60)
        # Closed before quitting, so the next start restores no browser of its own.
        s.activate(browser)
        s.activate(browser)
        s.key_until(browser, "alt+F4", lambda: not s.windows("^holiday$"), "the browser closed by the close key")
        menu_window = s.wait_window("^Ordalith$")
        photos.quit_program(s, menu_window, app)

        app = s.launch()
        menu_window = s.wait_window("^Ordalith$")
        assert not s.windows("^holiday$"), "a browser was restored at the start"
        s.activate(menu_window)
        s.menu(menu_window, "File", "Browse")
        browser = s.wait_window("^holiday$", 60)
        assert not s.windows(PANEL), "Browse asked for a folder although one was browsed before"
        photos.quit_program(s, browser, app)


if __name__ == "__main__":
    main(journey)
