"""A batch opened from a file and then changed in the convert window is no longer that
file: Batch > Open... of A.odaction (Grayscale, Minimize Color Table), the second function
dragged above the first, then Batch > Open... of B.odaction (Sort Color Table) asks
whether to save the changes first. Cancel keeps the changed list, in the window and in
the preferences file (plistlib reads its keyed archive): Minimize Color Table first."""

import os

from auto_convert_reorder_journey import drag
from batch_list_kept_at_crash_journey import stored_strings
from batch_alpha_format_journey import batch_file, description_cells
from convert_run_journey import open_convert_window
from journey import Session, extents, idle_before, keyed_batch, main, wait_until

QUESTION = r"(?s).*save the changes to the batch.*"


def function(name, action, controller, **keys):
    return dict(action=action, active=True, name=name, controller=controller, **keys)


def stored_order(s):
    """The function names of the stored batch list, in the archive's order; None while the
    file or the list is not there."""
    strings = stored_strings(s)
    names = ("Grayscale", "Minimize Color Table", "Sort Color Table")
    return None if strings is None else [o for o in strings if o in names]


def journey():
    with Session(accessibility=True) as s:
        pictures = os.path.join(s.home, "Pictures")
        os.makedirs(pictures)
        a, b = os.path.join(s.home, "A.odaction"), os.path.join(s.home, "B.odaction")
        with open(a, "wb") as f:
            f.write(keyed_batch([function("Grayscale", 3, "ODGrayscaleBatchController", grayscale=1, useDither=0),
                                 function("Minimize Color Table", 11, "ODMinimizeColorTableBatchController")]))
        with open(b, "wb") as f:
            f.write(keyed_batch([function("Sort Color Table", 21, "ODSortColorTableBatchController", sortingKind=1)]))
        s.launch("-browser", pictures)
        browser = s.wait_front_window(".", min_width=800)
        open_convert_window(s, browser)
        batch_file(s, browser, 1, a, "^Open Batch$")
        listed = ["Grayscale", "Minimize Color Table"]
        a_listed = lambda: [c for c in description_cells(s, browser) if c in listed] == listed
        wait_until(a_listed, 30, "the functions of A in the batch list",
                   doomed=idle_before(s, a_listed, "A's functions in the batch list"))

        def row(name):
            return extents(s.wait_control(browser, name="^%s$" % name, role="table cell"))
        first, second = row("Grayscale"), row("Minimize Color Table")
        # Into the upper half of the first row: the gap above it.
        drag(s, (second[0] + second[2] // 2, second[1] + second[3] // 2),
             (first[0] + first[2] // 2, first[1] + 3))
        moved = ["Minimize Color Table", "Grayscale"]
        shown_moved = lambda: [c for c in description_cells(s, browser) if c in listed] == moved
        wait_until(shown_moved, 30, "the dragged function above the first",
                   doomed=idle_before(s, shown_moved, "the dragged function above the first"))
        stored_moved = lambda: stored_order(s) == moved
        wait_until(stored_moved, 30, "the moved list in the preferences file",
                   doomed=idle_before(s, stored_moved, "the moved list in the preferences file"))

        batch_file(s, browser, 1, b, "^Open Batch$")

        def replaced():
            if "Sort Color Table" in description_cells(s, browser):
                return "Batch > Open... replaced the changed list without asking: %r" % description_cells(s, browser)
            return None
        question = wait_until(lambda: s.control(name=QUESTION, role="label"), 30,
                              "the question about the changed batch", doomed=replaced)
        print("asked: %r" % question.get_name())
        s.press(s.wait_control(name="^Cancel$", role="push button"))
        closed = lambda: not s.control(name=QUESTION, role="label")
        wait_until(closed, 30, "the question to close", doomed=idle_before(s, closed, "the question's end"))
        cells = [c for c in description_cells(s, browser) if c in listed + ["Sort Color Table"]]
        assert cells == moved, "Cancel did not keep the changed list: %r" % cells
        assert stored_order(s) == moved, "the stored list is not the changed one: %r" % stored_order(s)


if __name__ == "__main__":
    main(journey)
