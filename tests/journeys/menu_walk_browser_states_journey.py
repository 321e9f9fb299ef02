"""The browser's File, Edit, Go, Window and Metadata items that neither browser walk enables,
each chosen in turn in the state that enables them: the browser on its folder of three
small photos went to the enclosing folder and back (Go > Forward is offered), the first
photo's duplicate made twice and the second taken back (Edit > Undo and Redo are
offered), the second photo copied (Edit > Paste is offered), a second browser window is open on the enclosing folder (Window > Next Window
and Previous Window are offered), a DESCRIPT.ION file beside the photos names the first
(Metadata > IPTC/XMP > Insert DESCRIPT.ION into Caption is offered), and a folder beside
them is selected last (File > Rename Folder… and Metadata > Dates > Change Folder Date…
are offered). Each is judged by the file system, the window manager or ExifTool: Undo
(named for the copy it takes back) takes the first duplicate away too, Redo makes the
second again, Paste adds a copy of the second photo, Forward shows the enclosing folder again, Next and Previous Window bring the
other window in front, the photo's IPTC caption becomes the one DESCRIPT.ION gives it, and
the folder items show their dialogs. The other items of these menus are walked by
menu_walk_browser and menu_walk_browser_selection."""

import os
import re

from journey import is_enabled, main, menu_items, press_shown_entry, require_tools, wait_until
from menu_walk import browser_fixture, walk_browser, walk_root
from menu_walk_browser_selection_journey import KNOWN as SELECTION_KNOWN, SKIP as SELECTION_SKIP
from menu_walk_effects import BROWSER, BROWSER_SELECTION, BROWSER_STATES

FIRST, SECOND = "IMG_00000.jpg", "IMG_00001.jpg"
MADE = ["IMG_00000.jpg", "IMG_00001.jpg", "IMG_00002.jpg"]


# The captions a DESCRIPT.ION file beside the photos gives them, as file managers of old
# kept them: the file's name, a space, its description.
CAPTION = "Harbour at noon, from DESCRIPT.ION"
# A folder beside the photos, selected last, for the folder items.
ALBUM = "Album"


def fixture(work):
    """The walk's three photos and a DESCRIPT.ION file beside them naming the first."""
    folder = browser_fixture(work)
    with open(os.path.join(folder, "DESCRIPT.ION"), "w", encoding="latin-1") as f:
        f.write("%s %s\r\n" % (FIRST, CAPTION))
    os.makedirs(os.path.join(folder, ALBUM))
    return folder


def _names(folder):
    """The photos and their copies (the DESCRIPT.ION file and the folder left out)."""
    return sorted(n for n in os.listdir(folder) if not n.startswith(".") and n not in ("DESCRIPT.ION", ALBUM)) \
        if os.path.isdir(folder) else []


def _copies(folder, of=None):
    """The files beside the photos made that hold the bytes of the photo named (the first
    unless given)."""
    with open(os.path.join(folder, of or FIRST), "rb") as f:
        original = f.read()
    found = []
    for name in _names(folder):
        if name in MADE:
            continue
        try:
            with open(os.path.join(folder, name), "rb") as f:
                if f.read() == original:
                    found.append(name)
        except FileNotFoundError:
            pass  # taken away between the listing and the look (an undo at work)
    return found


def undo_offered(s, browser):
    """Whether the window's Edit > Undo item is enabled, read in the closed menu: Undo is
    off while a file operation runs, and the program validates it again as the run ends
    (after its last file is in place)."""
    for bar in s.menu_bars("^" + re.escape(s.title(browser)) + "$"):
        for i in range(bar.get_child_count()):
            edit = bar.get_child_at_index(i)
            if edit is not None and edit.get_name() == "Edit":
                undo = next((c for c in menu_items(edit) if c is not None and c.get_name().startswith("Undo")), None)
                return undo is not None and is_enabled(undo)
    return False


def enter(s, browser):
    """Back and forth between the folder and its enclosing folder, the second photo
    copied, the first duplicated twice and the second duplicate taken back, a second
    browser window opened behind, and the folder beside the photos selected."""
    folder = os.path.basename(s.title(browser))
    s.menu(browser, "Go", "Enclosing Folder")
    wait_until(lambda: s.title(browser) != folder, 30, "the enclosing folder shown")
    s.menu(browser, "Go", "Back")
    wait_until(lambda: s.title(browser) == folder, 30, lambda: "the folder back (the title is %r)" % s.title(browser))
    # The second photo copied (for Paste); the first duplicated twice and the second
    # duplicate taken back (for Undo and Redo).
    press_shown_entry(s, browser, SECOND, count=3)
    s.menu(browser, "Edit", "Copy")
    here = os.path.join(walk_root(s), folder)
    for count in (1, 2):
        press_shown_entry(s, browser, FIRST, count=3)
        s.menu(browser, "File", "Duplicate")
        wait_until(lambda: len(_copies(here)) == count, 30,
                   lambda: "%d duplicates (the folder holds %s)" % (count, _names(here)))
    # The second copy is on the disk before its run has ended: Undo is offered only then.
    wait_until(lambda: undo_offered(s, browser), 30, "Edit > Undo offered once the second duplicate's run ended",
               doomed=lambda: len(_copies(here)) != 2 and "the folder holds %s" % _names(here))
    s.menu(browser, "Edit", "Undo Copy Files")
    wait_until(lambda: len(_copies(here)) == 1, 30,
               lambda: "Undo to take the second duplicate back (the folder holds %s)" % _names(here))
    # The second window on the enclosing folder, handed to the running program as a file
    # manager hands it a folder: the walked window stays the only one titled by its folder.
    before = set(s.app_windows())
    s.launch("-browser", walk_root(s))
    parent = os.path.basename(walk_root(s))
    wait_until(lambda: [w for w in set(s.app_windows()) - before if s.title(w) == parent], 60,
               "a second browser window on the enclosing folder")
    # The new window takes the front as it comes up, which may be after the walked one
    # was brought back: brought back again until it stays.
    for attempt in range(3):
        s.activate(browser)
        try:
            wait_until(lambda: s.active_window() == browser, 10, "the walked browser in front")
            break
        except TimeoutError:
            if attempt == 2:
                raise
    # The folder selected last: the items above need no selection, the folder items this one.
    press_shown_entry(s, browser, ALBUM, count=4)
    return "^" + folder + "$"


def undone(walk, folder):
    names = _names(folder)
    return "" if names == MADE else "Undo takes the first duplicate away too: the folder holds %s" % names


undone.judged_by = "the file system: both duplicates gone, the three photos as made"


def redone(walk, folder):
    copies = _copies(folder)
    return "" if len(copies) == 2 else "Redo makes the second duplicate again: the copies are %s" % copies


redone.judged_by = "the file system: the first photo's two duplicates beside it"


def pasted(walk, folder):
    first, second = _copies(folder), _copies(folder, SECOND)
    if len(first) == 1 and len(second) == 1:
        return ""
    return "Paste adds a copy of the second photo: the copies of the first are %s, of the second %s" % (first, second)


pasted.judged_by = "the file system: a copy of the copied second photo, the first's one duplicate kept"


def forward(walk, folder):
    title = walk.s.title(walk.win)
    parent = os.path.basename(os.path.dirname(folder))
    return "" if title == parent else "Forward shows %r, not the enclosing folder %r" % (title, parent)


forward.judged_by = "the window's title: the enclosing folder again"


def other_in_front(walk, folder):
    front = walk.s.active_window()
    if front == walk.win or front not in walk.s.app_windows():
        return "the window in front is %r, not the program's other window" % (walk.s.title(front) if front else None)
    return ""


other_in_front.judged_by = "the window manager: the program's other window in front"

def caption_from_descript_ion(walk, folder):
    import subprocess
    r = subprocess.run(["exiftool", "-s3", "-IPTC:Caption-Abstract", os.path.join(folder, FIRST)],
                       capture_output=True, text=True)
    found = r.stdout.strip()
    return "" if found == CAPTION else "the photo's IPTC caption is %r, not DESCRIPT.ION's %r" % (found, CAPTION)


caption_from_descript_ion.judged_by = "ExifTool: the photo's IPTC caption is the one DESCRIPT.ION gives it"

def rename_folder_asked(walk, folder):
    shown = walk.s.windows("^Rename Folder$") or walk.s.control(None, name="^Rename Folder$", role="dialog")
    return "" if shown else "no Rename Folder dialog shows"


rename_folder_asked.judged_by = "the window manager or the accessibility bus: the Rename Folder dialog shows"

VERDICTS = {
    ("File", "Rename Folder…"): rename_folder_asked,
    ("Metadata", "IPTC/XMP", "Insert DESCRIPT.ION into Caption"): caption_from_descript_ion,
    ("Edit", "Undo Copy Files"): undone,
    ("Edit", "Redo"): redone,
    ("Edit", "Paste"): pasted,
    ("Go", "Forward"): forward,
    ("Window", "Next Window"): other_in_front,
    ("Window", "Previous Window"): other_in_front,
}

# What answers without these states is walked by the other browser walks.
SKIP = {
    **{path: "walked by menu_walk_browser or menu_walk_browser_selection"
       for path in {**BROWSER, **BROWSER_SELECTION, **SELECTION_KNOWN, **SELECTION_SKIP}},
}


def journey():
    require_tools("xclip", "exiftool")
    walk_browser("browser in its other states", select=True, enter=enter, titles=("File", "Edit", "Go", "Window", "Metadata"),
                 skip=SKIP, states=VERDICTS, expect=BROWSER_STATES, fixture=fixture)


if __name__ == "__main__":
    main(journey)
