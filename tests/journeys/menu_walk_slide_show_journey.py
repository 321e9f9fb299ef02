"""The slide show on a folder of three small photos: it has no menu bar and no context
menu, so its controls are walked as menus are: each button of its top toolbar (which
slides in when the pointer reaches the window's top edge) pressed in turn on a fresh show
shows an effect (a window such as the file list, the photo on the screen, the button's
name) or is disabled, and the program stays up. Its behaviour does not depend on the
photos' size or count: three small ones serve."""

import os
import plistlib
import subprocess

from PIL import Image

from journey import Session, main, require_tools, wait_until
from menu_walk import Walk, _Screen
from menu_walk_effects import SLIDE_SHOW

SKIP = {
    ("Toolbar", "End"): "ends the show walked",
}

# Buttons whose answer on the fresh show may show or not, and why.
EITHER = {
    ("Toolbar", "Zoom Out"): "the photo is at the slide's own size, below which the show does not zoom out; it "
                             "opens the zoom view on the same photo, which may redraw it",
}

# Buttons that change nothing on the fresh show, and why.
KNOWN = {}

TOOLBAR = "^Slide Show Toolbar$"
# The EXIF tag of the camera's model.
MODEL = 0x0110


def colour_of(i):
    return (40 + 70 * i, 160 - 40 * i, 90 + 50 * i)


def toolbar(walk):
    """The toolbar's row of buttons (kept in place: the walk starts the show with the
    toolbar's auto-hide off, as a preference allows)."""
    try:
        first = walk.s.wait_control(TOOLBAR, name="Previous", role="push button", timeout=10)
    except TimeoutError:
        return None
    return first.get_parent()


def journey():
    require_tools("xclip", "exiftool")
    with Session(accessibility=True) as s:
        folder = os.path.join(s.work, "show")
        os.makedirs(folder)
        for i in range(3):
            Image.new("RGB", (640, 480), colour_of(i)).save(os.path.join(folder, "IMG_%04d.jpg" % i), quality=90)
        # A camera's model, which the Info button shows on the slide once the preferences
        # choose it among the slide show's metadata items (a fresh profile chooses none).
        subprocess.run(["exiftool", "-q", "-overwrite_original", "-Model=Walker W1", folder], check=True)
        preferences = os.path.join(s.home, ".config", "Ordalith")
        os.makedirs(preferences, exist_ok=True)
        with open(os.path.join(preferences, "com.quenbright.ordalith9.plist"), "wb") as f:
            plistlib.dump({"ODSlideShowMetadataTags": [MODEL]}, f)

        screen = _Screen(s.display)

        def first_photo_shown(window):
            # The show's zoom keys act only once the first slide's fade-in has ended: a
            # still black window (the slide not loaded yet) is no fresh show to walk.
            x, y, w, h = s.geometry(window)
            picture = screen.image(x + w // 2 - 2, y + h // 2 - 2, 4, 4)
            return picture is not None and all(
                abs(a - b) <= 12 for a, b in zip(picture.getpixel((2, 2)), colour_of(0)))

        def start(s):
            app = s.launch("-slideshow", folder, "-ODSlideShowEnhanceWithVelcronDontShow", "YES",
                           "-ODSlideShowSlideDuration", "600", "-ODSlideShowTransitionSpeed", "5",
                           "-ODSlideShowAutohideToolbar", "NO", "-ODSlideShowShowsNavigationToolbar", "NO")
            window = s.wait_window("^Slide Show$")
            wait_until(lambda: first_photo_shown(window), 60, "the first photo shown whole", interval=0.2)
            return app, window

        def area(walk):
            # The show's window below its toolbar: a button's own look (pressed, hovered)
            # is no answer of it; a button renamed (Pause, Play) counts by its name.
            x, y, w, h = walk.s.geometry(walk.win)
            bar = walk.s.wait_window(TOOLBAR)
            # It slides in from above the edge: a press while it moves misses its button.
            wait_until(lambda: walk.s.geometry(bar)[1] >= y, 30, "the toolbar inside the window's top edge",
                       interval=0.1)
            _, by, _, bh = walk.s.geometry(bar)
            top = min(y + h - 1, max(y, by + bh))
            return x, top, w, y + h - top

        walk = Walk(s, start, skip=SKIP, known=KNOWN, area=area, controls={"Toolbar": toolbar}, either=EITHER,
                    expect=SLIDE_SHOW)
        try:
            walk.run(titles=())
        finally:
            walk.end_started()
        walk.report("slide show")


if __name__ == "__main__":
    main(journey)
