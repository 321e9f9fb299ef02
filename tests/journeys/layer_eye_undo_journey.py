"""The Layers palette's eye is an edit: on a two-layer Photoshop document made by
ImageMagick (a blue Top over a red Bottom), a click on Top's eye hides it and marks the
window; saved as a PNG the picture is red (Pillow). Ctrl+Z shows Top again and, past the
save, marks the window edited: Ctrl+W asks, Cancel keeps it, and saved again the picture
is blue. Top's opacity set to 40 in the palette's pop-over is an edit as well: Ctrl+W
asks, and saved the picture is Top at 40 % over Bottom."""

import os
import plistlib

from journey import Session, main, require_tools, save_as, wait_until

BOTTOM, TOP = (200, 40, 40), (30, 60, 220)


def journey():
    require_tools("convert")
    from PIL import Image
    with Session(accessibility=True) as s:
        prefs = os.path.join(s.home, ".config", "Ordalith")
        os.makedirs(prefs, exist_ok=True)
        with open(os.path.join(prefs, "com.quenbright.ordalith9.plist"), "wb") as f:
            plistlib.dump({"ODPSDImportKind": 1, "ODSaveFlattenLayersWithoutAsking": True}, f)
        source = os.path.join(s.work, "two.psd")
        s.run(["convert", "-size", "60x40", "xc:rgb(%d,%d,%d)" % BOTTOM,
               "-label", "Bottom", "xc:rgb(%d,%d,%d)" % BOTTOM, "-label", "Top", "xc:rgb(%d,%d,%d)" % TOP,
               "-depth", "8", "-type", "TrueColor", source])
        s.launch(source)
        win = s.wait_window(r"^two\.psd")
        s.menu(win, "Window", "Layers")
        s.wait_window("^Layers$")

        def eye(name, state, timeout=30):
            """The visibility (or opacity) cell of the row named, once it says the state."""
            return wait_until(lambda: s.layer_row_cell(name, state), timeout, "Top's cell to say %s" % state)

        def colour(path):
            with Image.open(path) as im:
                return im.convert("RGB").getpixel((30, 20))

        s.press(eye("Top", "Visible"))
        eye("Top", "Hidden")
        s.wait_title(win, r"^two\.psd\b.*\*$")
        hidden = save_as(s, win, "hidden.png")
        assert colour(hidden) == BOTTOM, "with Top hidden the picture is %s" % (colour(hidden),)

        s.key(win, "ctrl+z")
        eye("Top", "Visible")
        s.wait_title(win, r"^hidden\.png\b.*\*$")
        s.key(win, "ctrl+w")
        s.wait_control(name=r"(?s)Do you want to save the changes.*hidden\.png.*", role="label")
        s.press(s.wait_control(name="^Cancel$", role="push button"))
        wait_until(lambda: s.control(name="^Cancel$", role="push button") is None, 30, "the question to close")
        assert s.windows(r"^hidden\.png\b.*\*$"), "the picture closed after Cancel"
        shown = save_as(s, win, "shown.png")
        assert colour(shown) == TOP, "with Top shown again the picture is %s" % (colour(shown),)

        # The opacity pop-over's field: 40 typed is an edit too; Ctrl+W asks, and saved the
        # picture is Top at 40 % over Bottom.
        s.wait_title(win, r"^shown\.png\b[^*]*$")
        s.press(eye("Top", r"Opacity 100 %"))

        def says_40():
            try:
                return eye("Top", r"Opacity 40 %", timeout=1)
            except TimeoutError:
                return None
        # The pop-over's field has the keys as it opens (the toolkit keeps pop-ups out of
        # the accessibility tree, so the field is not looked for); keys that came before it
        # opened are typed again, as the whole value each time.
        assert s._tried(lambda: s.run(["xdotool", "key", "--clearmodifiers", "ctrl+a", "4", "0", "Return"]),
                        says_40, "Top's opacity cell to say 40 %"), \
            "the pop-over did not take 40: Top's cell still says %s" % [
                c.get_name() for c in s.controls("^Layers$", role="table cell") if "Opacity" in (c.get_name() or "")]
        s.wait_title(win, r"^shown\.png\b.*\*$")
        s.key(None, "Escape")  # the pop-over closes
        s.key(win, "ctrl+w")
        s.wait_control(name=r"(?s)Do you want to save the changes.*shown\.png.*", role="label")
        s.press(s.wait_control(name="^Cancel$", role="push button"))
        wait_until(lambda: s.control(name="^Cancel$", role="push button") is None, 30, "the question to close")
        faded = colour(save_as(s, win, "faded.png"))
        blend = tuple(0.4 * t + 0.6 * b for t, b in zip(TOP, BOTTOM))
        assert all(abs(c - e) <= 2 for c, e in zip(faded, blend)), \
            "with Top at 40 %% the picture is %s, not %s" % (faded, blend)


if __name__ == "__main__":
    main(journey)
