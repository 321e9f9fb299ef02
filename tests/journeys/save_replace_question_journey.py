"""Save As onto a taken name asks whether to replace the file, showing the file in the way
beside the picture's own file (their pixel sizes). Cancel keeps both the panel and the
file; Replace writes the picture over it, as Pillow reads it back."""

import os

from journey import Session, full_size, idle_before, is_showing, main, sha256, wait_until


def button_beside(control, name):
    """The push button of that name in the top-level window holding the control."""
    top = control
    while top.get_parent() is not None and top.get_parent().get_role_name() != "application":
        top = top.get_parent()
    pending = [top]
    while pending:
        node = pending.pop()
        for i in range(node.get_child_count()):
            child = node.get_child_at_index(i)
            if child is None:
                continue
            if child.get_role_name() == "push button" and child.get_name() == name:
                return child
            pending.append(child)
    raise AssertionError("no %s button beside %s" % (name, control.get_name()))


def journey():
    from PIL import Image
    with Session(accessibility=True) as s:
        side = 1200 if full_size() else 64
        source = os.path.join(s.work, "picture.png")
        Image.new("RGB", (side, side * 3 // 4), (200, 30, 40)).save(source)
        taken = os.path.join(s.work, "taken.png")
        Image.new("RGB", (300, 120), (0, 90, 200)).save(taken)
        kept = sha256(taken)
        s.launch(source)
        win = s.wait_window("picture.png")

        def ask():
            s.key(win, "ctrl+shift+s")
            panel = s.wait_window("^Save As$")
            s.key(panel, "ctrl+a")
            s.type(panel, "taken.png")
            s.key(panel, "Return")
            # Both files' sizes in the question: the one in the way and the picture's own.
            existing = s.wait_control(name="^300 × 120$", role="label", timeout=60)
            s.wait_control(name="^%d × %d$" % (side, side * 3 // 4), role="label", timeout=30)
            return panel, existing

        panel, existing = ask()
        s.press(button_beside(existing, "Cancel"))
        # The panel keeps the comparison for its next question, hidden.
        wait_until(lambda: not any(is_showing(c) for c in s.controls(name="^300 × 120$", role="label")), 30,
                   "the question to close")
        assert s.windows("^Save As$"), "Cancel closed the panel"
        assert sha256(taken) == kept, "Cancel changed the file"
        s.key(panel, "Escape")
        s.wait_no_window("^Save As$")

        _, existing = ask()
        s.press(button_beside(existing, "Replace"))

        def replaced():
            if s.windows("^Save As$") or sha256(taken) == kept:
                return False
            try:
                with Image.open(taken) as im:
                    return im.size == (side, side * 3 // 4) and im.convert("RGB").getpixel((1, 1)) == (200, 30, 40)
            except OSError:
                return False  # still being written

        wait_until(replaced, 60, "the picture written over taken.png",
                   doomed=idle_before(s, replaced, "the picture written over taken.png"))


if __name__ == "__main__":
    main(journey)
