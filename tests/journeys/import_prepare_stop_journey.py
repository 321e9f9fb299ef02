"""An import module that works on in its Prepare call without calling back (the test
module "Gradient Scanner" with OD_ACQUIRE_HANG=3, as a scanner warming up): File > Import
> Gradient Scanner shows the run's progress sheet at once while the picture's window
still answers the accessibility bus, the sheet goes within a second of its Cancel though
the module works on, the user is told that nothing more was imported, and no scanned
image opens."""

from journey import main
from import_stop_journey import stop_import


def journey():
    stop_import("3")


if __name__ == "__main__":
    main(journey)
