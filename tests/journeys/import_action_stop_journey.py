"""File > Import > Gradient Scanner chosen by the item's accessible action, as a screen
reader chooses it, with the menus left open, the module working on in its Prepare call
(OD_ACQUIRE_HANG=3): the open menus go, the run's progress sheet shows once and answers,
its Cancel ends the wait within a second, and no scanned image opens."""

from journey import main
from import_stop_journey import stop_import


def journey():
    stop_import("3", by_action=True)


if __name__ == "__main__":
    main(journey)
