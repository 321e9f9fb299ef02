"""The image window's menus whose items follow the document's layers (Layer, Edit,
Window), each item chosen in turn on a Photoshop file of three layers made by
ImageMagick: an enabled item shows an effect and the program stays up; each Layer item
leaves the layers the Layers palette lists. Its behaviour does not depend on the
picture's size."""

import functools
import os
import subprocess

from journey import TIME_FACTOR, extents, main, require_tools
from menu_walk import SAME_PICTURE, Wrong, apart, copied_picture, walk_image_window

KNOWN = {}

# The fixture's layers, top first, and the colour of its top one.
LAYERS = ["Top", "Middle", "Bottom"]
TOP_COLOUR = (30, 60, 220)


def palette_rows(s):
    """The Layers palette's rows, top first, each as (name, shown), as the accessibility
    bus gives its cells: a row's name cell beside its Visible or Hidden cell."""
    cells = []
    for c in s.controls("^Layers$", role="table cell"):
        try:
            cells.append((extents(c)[1], c.get_name() or ""))
        except Exception:  # noqa: BLE001 - a cell made anew meanwhile
            continue
    rows = {}
    for y, name in cells:
        row = rows.setdefault(y, {})
        if name in ("Visible", "Hidden"):
            row["shown"] = name == "Visible"
        elif not name.startswith(("Opacity ", "Thumbnail of ")):
            row["name"] = name
    return [(r["name"], r.get("shown")) for _, r in sorted(rows.items()) if "name" in r]


def layers_become(rows, copy=None, words=""):
    """A verdict: the Layers palette (opened from the Window menu when it is not shown)
    lists rows, top first: (name, shown) each; and, with copy, the current layer copied
    from the window (copied_picture) passes copy(found) (what is wrong, empty when right).
    Rows that stay another list than rows are the item's answer, and fail at once."""
    wanted = [(name, True) if isinstance(name, str) else name for name in rows]

    def check(walk):
        s = walk.s
        if not any(s.title(w) == "Layers" for w in s.app_windows()):
            s.menu(walk.win, "Window", "Layers")
            s.wait_window("^Layers$", timeout=10 * TIME_FACTOR)
        found = palette_rows(s)
        if found != wanted:
            said = "the Layers palette lists %s, not %s" % (found, wanted)
            # The same list twice is the palette's settled answer, not a table being made.
            seen = walk.__dict__.setdefault("layer_rows_seen", {})
            again = seen.get(walk.path) == found
            seen[walk.path] = found
            return Wrong(said) if again and found else said
        if copy is not None:
            picture = copied_picture(walk)
            if picture is None:
                return "no picture copied from the window"
            said = copy(picture)
            return Wrong(said) if said else ""
        return ""
    check.judged_by = "the Layers palette over the accessibility bus lists %s, top first%s" % (
        ", ".join(n if s else n + " (hidden)" for n, s in wanted), words)
    return check


@functools.lru_cache(maxsize=1)
def _middle_layer():
    """The middle layer as ImageMagick makes it (the fixture's gradient)."""
    import io

    from PIL import Image
    r = subprocess.run(["convert", "-size", "640x480", "gradient:rgb(20,160,60)-rgb(240,220,20)", "-depth", "8",
                        "-type", "TrueColor", "png:-"], capture_output=True, check=True)
    return Image.open(io.BytesIO(r.stdout)).convert("RGB")


def _is_middle(found):
    d = apart(found, _middle_layer()) if found.size == (640, 480) else 255
    return "" if d <= SAME_PICTURE else "the current layer is not the middle one (%.0f apart)" % d


def _is_top(found):
    from PIL import Image
    d = apart(found, Image.new("RGB", found.size, TOP_COLOUR))
    return "" if d <= SAME_PICTURE else "the current layer is not the top one's blue (%.0f apart)" % d


# Each Layer item by the layers it leaves (Crop Layers to Canvas: every layer is of the
# canvas's size already). Delete Layer and Merge Down both leave Middle and Bottom: the
# current layer told apart, the middle one's gradient or the top one's blue merged into it.
VERDICTS = {
    ("Layer", "New Layer"): layers_become(["Layer"] + LAYERS),
    ("Layer", "Duplicate Layer"): layers_become(["Top copy"] + LAYERS),
    ("Layer", "Delete Layer"): layers_become(["Middle", "Bottom"], _is_middle, "; the current layer the middle one"),
    ("Layer", "Hide Layer"): layers_become([("Top", False), "Middle", "Bottom"]),
    ("Layer", "Send Backward"): layers_become(["Middle", "Top", "Bottom"]),
    ("Layer", "Send to Back"): layers_become(["Middle", "Bottom", "Top"]),
    ("Layer", "Merge Down"): layers_become(["Middle", "Bottom"], _is_top,
                                           "; the current layer the top one's blue merged into the middle one"),
    ("Layer", "Merge Visible"): layers_become(["Top"]),
    ("Layer", "Merge All"): layers_become(["Background Layer"]),
}


def make(folder):
    path = os.path.join(folder, "walk.psd")
    # ImageMagick writes the first picture as the merged one and each further one as a layer.
    subprocess.run(["convert", "-size", "640x480", "xc:rgb(200,40,40)",
                    "-label", "Bottom", "xc:rgb(200,40,40)",
                    "-label", "Middle", "gradient:rgb(20,160,60)-rgb(240,220,20)",
                    "-label", "Top", "xc:rgb(30,60,220)", "-depth", "8", "-type", "TrueColor", path], check=True)
    return path


def journey():
    require_tools("xclip", "convert")
    walk_image_window("image window on a 3-layer PSD", make, titles=("Layer", "Edit", "Window"), known=KNOWN,
                      verdicts=VERDICTS,
                      # Photoshop files open with their layers.
                      preferences={"ODPSDImportKind": 1},
                      # A still picture has no animation to show: the program's note says so.
                      expect={("Window", "Animation"): ("a window", "^Ordalith$", "NORMAL")})


if __name__ == "__main__":
    main(journey)
