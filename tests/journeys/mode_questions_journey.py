"""A mode's unapplied changes are not lost unasked. With a filter chosen in Effects > Image
Filters..., Next Image (Control-Right) asks "Would you like to apply the Core Image
Filter?": Cancel keeps the picture and the mode, neither marked edited, "Don't Apply" goes
to the next picture with the filter panel still open there (left unedited), and the first
file is unchanged on disk. In Adjust > Transform Layer, a layer moved by a drag and then
Close (Control-W) asks "Would you like to apply the transform?": "Don't Apply" puts the
layer back and closes the window without a save question, and the file keeps its bytes."""

import os

from image_filters_journey import choose_first_filter
from journey import Session, extents, main, sha256, wait_steady, wait_until


def answer(s, question, button):
    """Presses the button of the question's window, found beside its "Don't Apply"."""
    dont = s.wait_control(name="^Don't Apply$", role="push button")
    s.wait_control(name="^%s$" % question, role="label")
    parent = dont.get_parent()
    for i in range(parent.get_child_count()):
        child = parent.get_child_at_index(i)
        if child is not None and child.get_role_name() == "push button" and child.get_name() == button:
            s.press(child)
            wait_until(lambda: s.control(name="^Don't Apply$", role="push button") is None, 30,
                       "the question to close")
            return
    raise AssertionError("the question has no %s button" % button)


def journey():
    from PIL import Image
    with Session(accessibility=True) as s:
        size = (600, 400)
        paths = []
        for name, colour in (("a.png", (200, 40, 40)), ("b.png", (40, 160, 60))):
            im = Image.new("RGB", size, colour)
            im.paste((240, 240, 240), (200, 100, 400, 300))
            path = os.path.join(s.work, name)
            im.save(path)
            paths.append(path)
        before = sha256(paths[0])
        s.launch(paths[0])
        win = s.wait_window(r"^a\.png")

        s.menu(win, "Effects", "Image Filters...")
        apply_button = s.wait_control(win, name="^Apply$", role="push button")
        # The mode's pane is still being laid out when its entries first show: a press at
        # the first place read may land beside the entry once the pane has settled.
        blur = s.wait_control(win, name="^Blur$", role="check box")
        wait_steady(lambda: extents(blur), 10, "the Blur entry's place")
        s.press(blur)
        browser = s.wait_control(win, name="^Blur Filters$")

        choose_first_filter(s, browser, apply_button, size)

        question = "Would you like to apply the Core Image Filter\\?"
        s.menu(win, "Go", "Next Image")
        answer(s, question, "Cancel")
        assert s.title(win).startswith("a.png"), s.title(win)
        assert s.control(win, name="^Blur Filters$") is not None, "Cancel left the mode"
        # The mode itself is no change of the picture.
        assert "*" not in s.title(win), "the filter mode marked the picture edited: %r" % s.title(win)

        s.menu(win, "Go", "Next Image")
        answer(s, question, "Don't Apply")
        s.wait_title(win, r"^b\.png\b")
        s.wait_control(win, name="^Blur Filters$")
        assert sha256(paths[0]) == before, "a.png changed"
        s.key(win, "Escape")
        wait_until(lambda: s.control(win, name="^Blur Filters$") is None, 30, "Escape to close the panel")
        assert "*" not in s.title(win), "the filter mode left the next picture edited: %r" % s.title(win)

        # The transform: a drag moves the layer; closing asks, and Don't Apply closes.
        b_before = sha256(paths[1])
        s.menu(win, "Adjust", "Transform Layer")
        s.wait_control(win, name="^Reset$", role="push button")
        x, y, w, h = s.geometry(win)
        cx, cy = x + w // 2, y + h // 2
        s.run(["xdotool", "mousemove", "--sync", str(cx), str(cy), "mousedown", "1"])
        for step in range(1, 6):
            s.run(["xdotool", "mousemove", "--sync", str(cx + 8 * step), str(cy + 5 * step)])
        s.run(["xdotool", "mouseup", "1"])
        s.key(win, "ctrl+w")
        answer(s, "Would you like to apply the transform\\?", "Don't Apply")
        s.wait_no_window(r"^b\.png")
        assert s.control(name="^Don't Save$", role="push button") is None, "closing asked to save"
        assert sha256(paths[1]) == b_before, "b.png changed"


if __name__ == "__main__":
    main(journey)
