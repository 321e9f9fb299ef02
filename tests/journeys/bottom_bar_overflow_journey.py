"""The image window's bottom bar in a 553-pixel window: every configuration switch
(Info, Rulers, Colour Matching, Toolbox) is either shown whole inside the window or, when
the bar has no room for it, an item of the bar's overflow menu (More), never squeezed
below the width it has on a wide bar; choosing Toolbox
there shows or hides the toolbox as its switch does, and widened again the window shows
every switch on the bar."""

import os

from journey import Session, extents, is_showing, main, wait_until

SWITCHES = ("Info", "Rulers", "Colour Matching", "Toolbox")


def switch_buttons(s, title):
    found = {}
    for name in SWITCHES + ("More",):
        for c in s.controls(title, name="^%s$" % name):
            if c.get_role_name() in ("push button", "toggle button", "check box") and is_showing(c):
                found[name] = c
    return found


def journey():
    from PIL import Image
    with Session(1280, 800, accessibility=True) as s:
        picture = os.path.join(s.work, "narrow.png")
        Image.new("RGB", (120, 90), (40, 90, 140)).save(picture)
        s.launch(picture)
        win = s.wait_window(r"^narrow\.png")
        title = r"^narrow\.png"
        s.settled_geometry(win)
        # Each switch's own width, where the bar has room for all of them.
        s.run(["xdotool", "windowsize", "--sync", str(win), "1100", "400"])
        wait_until(lambda: s.geometry(win)[2] >= 1000, 20, "the window to widen")
        natural = wait_until(lambda: (lambda b: all(n in b for n in SWITCHES) and
                                      {n: extents(b[n])[2] for n in SWITCHES})(switch_buttons(s, title)),
                             20, "every switch on the wide bar")
        s.run(["xdotool", "windowsize", "--sync", str(win), "553", "400"])
        wait_until(lambda: s.geometry(win)[2] <= 600, 20, "the window to narrow")
        x, y, w, h = s.settled_geometry(win)

        def laid_out():
            buttons = switch_buttons(s, title)
            shown = [n for n in SWITCHES if n in buttons]
            for name in shown:
                # Whole: inside the window and not squeezed below its own width.
                bx, by, bw, bh = extents(buttons[name])
                if bx < x or bx + bw > x + w or bw < natural[name] - 1:
                    return None
            if len(shown) < len(SWITCHES) and "More" not in buttons:
                return None
            return buttons, shown
        buttons, shown = wait_until(laid_out, 20, "every switch whole on the bar or in its overflow menu "
                                    "(shown: %s)" % sorted(switch_buttons(s, title)))
        print("window %d wide; on the bar: %s; widths %s, on a wide bar %s" % (
            w, shown, {n: extents(buttons[n])[2] for n in shown}, natural))
        hidden = [n for n in SWITCHES if n not in shown]
        if hidden:
            # The last switches go first: what the bar shows is a leading run of them.
            assert shown == list(SWITCHES[:len(shown)]), "the bar shows %s" % shown
            assert "Toolbox" in hidden
            had = bool(s.windows("^Toolbox$"))
            mx, my, mw, mh = extents(buttons["More"])
            before = s.screenshot(os.path.join(s.work, "before.png"))

            def opened():
                from PIL import ImageChops
                after = s.screenshot(os.path.join(s.work, "after.png"))
                with Image.open(before) as a, Image.open(after) as b:
                    box = (mx, my + mh + 2, min(mx + 120, a.width), min(my + mh + 40, a.height))
                    return ImageChops.difference(a.convert("RGB").crop(box), b.convert("RGB").crop(box)).getbbox()
            s.press(buttons["More"])
            wait_until(opened, 20, "the overflow menu to open below More")
            # Its items are the hidden switches in the bar's order: Toolbox is the last.
            s.run(["xdotool", "key", "--clearmodifiers"] + ["Down"] * len(hidden) + ["Return"])
            wait_until(lambda: bool(s.windows("^Toolbox$")) != had, 20,
                       "the overflow menu's Toolbox to %s the toolbox" % ("hide" if had else "show"))
        s.run(["xdotool", "windowsize", "--sync", str(win), "1100", "400"])
        wait_until(lambda: all(n in switch_buttons(s, title) for n in SWITCHES) and
                   "More" not in switch_buttons(s, title), 20, "every switch on the widened bar")


if __name__ == "__main__":
    main(journey)
