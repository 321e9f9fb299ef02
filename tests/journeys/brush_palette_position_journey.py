"""A damaged or unreachable brush palette position still opens the palette where it can
be used. With "{abc}" kept as the brush palettes' corner and the burn palette's own frame
kept far left of the screen, choosing the burn tool (N) shows the burn palette wholly on
the screen; with a corner far off every screen ("{-90000, 400}"), choosing the sponge tool
(J) shows the sponge palette wholly on the screen too (its place read by xwininfo)."""

import os
import plistlib

from journey import Session, main, wait_until

SCREEN = (1920, 1080)


def on_screen(geometry):
    x, y, w, h = geometry
    return x >= 0 and y >= 0 and x + w <= SCREEN[0] and y + h <= SCREEN[1] and w > 0 and h > 0


def palette_shown(s, picture, preferences, hot_key, title):
    with open(os.path.join(s.home, ".config", "Ordalith", "com.quenbright.ordalith9.plist"), "wb") as f:
        plistlib.dump(preferences, f)
    app = s.launch(picture)
    win = s.wait_window(r"plain\.png")
    s.key(win, hot_key)
    palette = s.wait_window("^%s$" % title)
    seen = []

    def settled():
        seen.append(s.geometry(palette))
        return len(seen) > 1 and seen[-1] == seen[-2] and seen[-1]
    geometry = wait_until(settled, 30, "the %s palette to settle" % title, interval=0.2)
    assert on_screen(geometry), "the %s palette opened at %s, off the %s screen" % (title, geometry, SCREEN)
    s.key(win, "ctrl+q")
    assert s.wait_exit(app, 60) == 0


def journey():
    from PIL import Image
    with Session(width=SCREEN[0], height=SCREEN[1]) as s:
        picture = os.path.join(s.work, "plain.png")
        Image.new("RGB", (200, 150), (90, 120, 200)).save(picture)
        os.makedirs(os.path.join(s.home, ".config", "Ordalith"), exist_ok=True)
        palette_shown(s, picture, {"ODBrushPalettePosition": "{abc}", "ODBurnBrushPaletteFrame": "-5000 300 200 150"},
                      "n", "Burn")
        palette_shown(s, picture, {"ODBrushPalettePosition": "{-90000, 400}"}, "j", "Sponge")


if __name__ == "__main__":
    main(journey)
