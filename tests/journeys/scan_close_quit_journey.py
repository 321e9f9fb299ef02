"""The window manager's close never throws scanned pages away: as the Escape journey, one
page scanned, Ctrl+Q in the scanner's window, Escape in the save panel, then the question
"Discard the scanned page?" closed by the window manager (alt+F4): the quit stops, the
program runs on, and the page opens as a picture (the backend's black, Pillow)."""

from journey import main
from scan_escape_quit_journey import journey as closed_unanswered


def journey():
    closed_unanswered("alt+F4")


if __name__ == "__main__":
    main(journey)
