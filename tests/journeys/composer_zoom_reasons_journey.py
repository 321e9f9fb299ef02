"""The adjustments composer's zoom items say what is true, read on the accessibility bus
as the menus show them: every entry of View > Zoom from 5 % to 200 % is enabled, every
entry past the composer's range is disabled with the range as its description (and, for
one, its tool tip); at View > Largest, Zoom In is disabled saying the largest zoom is
shown, and at View > Smallest, Zoom Out saying the smallest is, while the other stays
enabled."""

import os
import re

from adjustments_composer_journey import make_folder, open_in_composer
from disabled_reasons_journey import check_item, open_to
from journey import Session, is_enabled, main, menu_items, wait_until

RANGE = "The adjustments composer zooms from 5 % to 200 %."
LARGEST = "The largest zoom, 200 %, is shown: zoom out first"
SMALLEST = "The smallest zoom, 5 %, is shown: zoom in first"


def close_menus(s, window, depth):
    for _ in range(depth + 1):
        s.key(window, "Escape")


def zoom_entries(s, composer):
    """The entries of View > Zoom as shown: (title, enabled, description)."""
    zoom = open_to(s, composer, ("View", "Zoom"))
    s.open_menu(zoom, "the menu View > Zoom shown")
    entries = wait_until(lambda: [(c.get_name(), is_enabled(c), c.get_description() or "")
                                  for c in menu_items(zoom) if c is not None and c.get_name()] or None,
                         10, "the entries of View > Zoom")
    close_menus(s, composer, 2)
    return entries


def enabled_item(s, composer, name):
    item = open_to(s, composer, ("View", name))
    enabled = is_enabled(item)
    close_menus(s, composer, 1)
    return enabled


def journey():
    with Session(accessibility=True) as s:
        folder, _ = make_folder(s, 3, (240, 180))
        s.launch("-browser", folder)
        browser = s.wait_window("^photos$")
        shots = os.path.join(s.dir, "shots")
        os.makedirs(shots)
        composer = open_in_composer(s, browser, shots)

        entries = zoom_entries(s, composer)
        wrong = []
        for title, enabled, description in entries:
            percent = float(re.match(r"^([\d.]+)%$", title).group(1))
            inside = 5 <= percent <= 200
            if inside and not enabled:
                wrong.append("%s is disabled (%r) inside the composer's range" % (title, description))
            if not inside and (enabled or description != RANGE):
                wrong.append("%s past the range is %s with the description %r" % (
                    title, "enabled" if enabled else "disabled", description))
        assert len(entries) == 19, "View > Zoom holds %s" % [t for t, _, _ in entries]
        assert not wrong, "; ".join(wrong)
        check_item(s, composer, ("View", "Zoom", "5000%"), RANGE)

        for chosen, off, reason, on in (("Largest", "Zoom In", LARGEST, "Zoom Out"),
                                        ("Smallest", "Zoom Out", SMALLEST, "Zoom In")):
            s.menu(composer, "View", chosen)
            check_item(s, composer, ("View", off), reason)
            assert enabled_item(s, composer, on), "at View > %s, %s is disabled" % (chosen, on)


if __name__ == "__main__":
    main(journey)
