"""The Slide Show > Transitions section changed through the real Preferences window over a
browser, and what it does to the change of slide in the browser's show of two pictures
of flat colours, stepped by the right arrow and watched by screenshots taken as fast as
the machine allows (Pillow's grab of the X screen, which also finds each slide standing in
its exact colour): with Fade alone ticked and the speed 2, in-between pictures (blends of
the two colours) come for the 5.5 - 2 = 3.5 seconds a transition then lasts, never further
on than the time since the key allows, still there past half of it and gone within it but
for a frame a busy machine leaves late; with every transition unticked each screenshot
shows the old colour or the new one, never a blend."""

import os
import time

import numpy as np
from PIL import Image, ImageGrab

from journey import TIME_FACTOR, Session, is_checked, main, overload, stored_preferences, wait_until
from preferences_sections_journey import PAGES, open_preferences, quit_program
from preferences_tools_transitions_formats_journey import show_section, ticks, transitions_chosen, type_field
from slide_show_journey import menu_enabled

COLOURS = [(200, 40, 40), (40, 90, 220)]
W, H = 320, 240
SPEED = 2
LENGTH = 5.5 - SPEED  # the seconds a transition lasts at that speed
# How much further on a screenshot may look than the seconds since the key allow (the
# grab's own time, the fade's rounding), how many seconds a busy machine may leave a
# frame on the screen after its time, and the fractions that count as in between.
AHEAD, STALE, BETWEEN = 0.15, 1.5, (0.03, 0.97)


def choose(s, browser, speed, ticked):
    """The transitions' speed typed and only the transitions named ticked; OK stores them."""
    open_preferences(s, browser)
    prefs = show_section(s, "Slide Show", "Transitions")
    type_field(s, prefs, "Speed", speed, "%.1f" % float(speed))
    s.press(s.wait_control(prefs, name="Select None", role="push button"))
    wait_until(lambda: not any(ticks(s, prefs, "list item")), 10, "every transition unticked")
    for name in ticked:
        item = s.wait_control(prefs, name="^%s$" % name, role="list item")
        s.press(item, keys_follow=True)
        s.key(prefs, "space")
        wait_until(lambda: is_checked(item), 10, "the transition %r ticked" % name)
    s.press(s.wait_control(PAGES, name="OK", role="push button"))
    s.wait_no_window(PAGES)

    def stored():
        kept = stored_preferences(s)
        return (kept.get("ODSlideShowTransitionSpeed") == float(speed)
                and "ODSlideShowSelectedTransitions" in kept and transitions_chosen(kept) == (1 if ticked else 0))
    wait_until(stored, 30, "the speed %s and %d transitions stored" % (speed, len(ticked)))


def step(s, browser):
    """The browser's show started and stepped once: answers the colour on screen before
    the key and the readings after it, (seconds after the key, how far from that colour to
    the other, how many pixels are neither colour) until the other colour has stood for
    half a second."""
    wait_until(lambda: menu_enabled(s, browser, "^slides$"), 60, "Image > Slide Show to be enabled", interval=0.3)
    s.menu(browser, "Image", "Slide Show")
    show = s.wait_window("^Slide Show$")
    x0, y0 = (s.width - W) // 2 + 4, (s.height - H) // 2 + 4
    box = (x0, y0, x0 + W - 8, y0 + H - 8)

    def grab():
        return np.asarray(ImageGrab.grab(bbox=box, xdisplay=s.display).convert("RGB")).astype(int)

    def flat():
        px = grab()
        for i, c in enumerate(COLOURS):
            if np.abs(px - c).max() <= 2:
                return i + 1
        return None
    first = wait_until(flat, 60, "the first slide on the screen in one of its colours", interval=0.1) - 1
    old, new = np.array(COLOURS[first]), np.array(COLOURS[1 - first])
    span = new - old
    readings, steady_since = [], None
    start = time.monotonic()
    s.key(show, "Right")
    deadline = start + (2 * LENGTH + 10) * TIME_FACTOR
    while time.monotonic() < deadline:
        px = grab()
        at = time.monotonic() - start
        fraction = float(((px - old) * span).sum(axis=2).mean() / (span * span).sum())
        near = (np.abs(px - old).max(axis=2) <= 3) | (np.abs(px - new).max(axis=2) <= 3)
        readings.append((at, fraction, int((~near).sum()), tuple(px[H // 2, W // 2])))
        if np.abs(px - new).max() <= 2:
            steady_since = at if steady_since is None else steady_since
            if at - steady_since >= 0.5:
                break
        else:
            steady_since = None
    s.key(show, "Escape")
    s.wait_no_window("^Slide Show$")
    if steady_since is None:
        raise AssertionError("the slide after the right arrow never stood in its colour %s within %.0f s; last "
                             "seen %s" % (tuple(new), deadline - start, readings[-1][3] if readings else None))
    return tuple(old), tuple(new), readings


def journey():
    with Session(width=1024, height=768, accessibility=True) as s:
        folder = os.path.join(s.work, "slides")
        os.makedirs(folder)
        for name, colour in zip(("a.png", "b.png"), COLOURS):
            Image.new("RGB", (W, H), colour).save(os.path.join(folder, name))
        app = s.launch("-browser", folder, "-ODSlideShowEnhanceWithVelcronDontShow", "YES")
        browser = s.wait_window("^slides$")

        # Fade alone at speed 2: blends of the two colours for about 3.5 s.
        choose(s, browser, str(SPEED), ["Fade"])
        old, new, readings = step(s, browser)
        between = [r for r in readings if BETWEEN[0] < r[1] < BETWEEN[1]]
        shots = "%d screenshots over %.2f s" % (len(readings), readings[-1][0])
        assert len(between) >= 3, (
            "with Fade ticked at speed %s the change of slide from %s to %s showed %d in-between pictures in %s, "
            "where a fade of %.1f s was expected" % (SPEED, old, new, len(between), shots, LENGTH))
        ahead = [r for r in between if r[1] > r[0] / LENGTH + AHEAD]
        assert not ahead, (
            "with Fade at speed %s (a transition of %.1f s) the picture %.2f s after the key was %.0f %% of the "
            "way from %s to %s (%s): the transition runs faster than its speed" % (
                SPEED, LENGTH, ahead[0][0], 100 * ahead[0][1], old, new, ahead[0][3]))
        assert between[-1][0] >= 0.5 * LENGTH, (
            "with Fade at speed %s the in-between pictures ended %.2f s after the key, where the transition "
            "lasts %.1f s (%s)" % (SPEED, between[-1][0], LENGTH, shots))
        # The fade began before its first picture was seen, so it is over within its length
        # of that, but for a frame a busy machine left standing.
        lasted = between[-1][0] - between[0][0]
        assert lasted <= LENGTH + STALE * TIME_FACTOR * overload(), (
            "with Fade at speed %s in-between pictures came for %.2f s (from %.2f s to %.2f s after the key), "
            "where the transition lasts %.1f s: it runs slower than its speed" % (
                SPEED, lasted, between[0][0], between[-1][0], LENGTH))
        print("Fade at speed %s: %d in-between pictures from %.2f s to %.2f s after the key, %s" % (
            SPEED, len(between), between[0][0], between[-1][0], shots))

        # Every transition unticked: the next slide replaces the last at once.
        choose(s, browser, str(SPEED), [])
        old, new, readings = step(s, browser)
        mixed = [r for r in readings if r[2]]
        assert not mixed, (
            "with every transition unticked the change of slide from %s to %s showed %d in-between pictures "
            "of %d screenshots, the first %.2f s after the key with %d pixels of neither colour (%s)" % (
                old, new, len(mixed), len(readings), mixed[0][0], mixed[0][2], mixed[0][3]))
        print("no transition: %d screenshots over %.2f s, each the old colour or the new" % (
            len(readings), readings[-1][0]))
        quit_program(s, browser, app)


if __name__ == "__main__":
    main(journey)
