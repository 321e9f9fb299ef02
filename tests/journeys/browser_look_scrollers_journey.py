"""The browser's scroll bars follow Preferences > Browser "Look:" while the window stays
open: a browser on a folder of many pictures shows its item view's scroll bar light in
the standard look; "Look:" Dark chosen with the mouse and OK turn that bar gray (the
screen's pixels in the bar's place, at the right edge of the item view the accessibility
bus places, read by ImageMagick's import and Pillow), and the standard look chosen again turns it light once more."""

import os

from PIL import Image

from journey import Session, extents, is_showing, labelled, main, wait_until
from preferences_sections_journey import PAGES, open_preferences, quit_program, search_for


def item_view_bar(s, browser):
    """The place of the item view's vertical scroll bar: the view's right edge, by its
    extents on the accessibility bus (the bar itself is no accessible child of the view).
    A middle strip of the bar's width, so that no edge line of the style is read."""
    views = [c for c in s.controls(browser, name="Items", role="list") if is_showing(c)]
    if not views:
        return None
    x, y, w, h = extents(views[0])
    return (x + w - 11, y + 14, 7, h - 28) if w > 40 and h > 100 else None


def bar_colour(s, box):
    """The mean colour of the bar's track below its knob's usual place: the lower half
    of the bar without its end pieces."""
    x, y, w, h = box
    shot = s.screenshot(os.path.join(s.work, "screen.png"))
    with Image.open(shot) as im:
        region = im.convert("RGB").crop((x, y + h // 2, x + w, y + h - 8))
        pixels = list(region.getdata())
    n = len(pixels)
    return tuple(sum(p[i] for p in pixels) / n for i in range(3))


def grey_of(colour):
    return sum(colour) / 3


def choose_look(s, browser, item):
    """Preferences > Browser "Look:" set to the item by clicks, then OK."""
    open_preferences(s, browser)
    search_for(s, "Look")
    menu = labelled(s, PAGES, "Look:", "combo box")
    before = set(s.app_windows())
    s.press(menu)
    wait_until(lambda: set(s.app_windows()) - before, 10, "the menu's list")
    choice = wait_until(lambda: next((c for c in s.controls(None, name="^%s$" % item) if is_showing(c)
                                      and c.get_role_name() in ("menu item", "list item")), None),
                        10, "the menu's item %r" % item)
    s.press(choice)
    wait_until(lambda: menu.get_name() == item, 10, "the menu to show %r" % item)
    s.press(s.wait_control(PAGES, name="OK", role="push button"))
    s.wait_no_window(PAGES)


def journey():
    with Session(accessibility=True) as s:
        folder = os.path.join(s.work, "shelf")
        os.makedirs(folder)
        for i in range(400):
            Image.new("RGB", (64, 48), (40 + i % 200, 90, 160)).save(os.path.join(folder, "p%03d.png" % i))

        app = s.launch("-browser", folder)
        browser = s.wait_window("^shelf$")
        box = wait_until(lambda: item_view_bar(s, browser), 60, "the item view's scroll bar")
        light = grey_of(wait_until(lambda: bar_colour(s, box), 30, "the bar drawn"))

        choose_look(s, browser, "Dark")

        def dark_bar():
            colour = bar_colour(s, item_view_bar(s, browser) or box)
            neutral = max(colour) - min(colour) < 12
            return colour if neutral and grey_of(colour) < light - 60 else None
        dark = wait_until(dark_bar, 30, "the item view's bar drawn gray (it was %.0f light)" % light)

        choose_look(s, browser, "Standard")
        again = wait_until(lambda: (lambda g: g if g > grey_of(dark) + 60 else None)(
            grey_of(bar_colour(s, item_view_bar(s, browser) or box))), 30,
            "the bar drawn light again (it was %.0f dark)" % grey_of(dark))
        quit_program(s, browser, app)
        print("the item view's scroll bar: %.0f light, %.0f gray in the dark look, %.0f light again" % (
            light, grey_of(dark), again))


if __name__ == "__main__":
    main(journey)
