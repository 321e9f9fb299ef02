"""A picture of two layers is not flattened into a JPEG unasked. Layer > Duplicate Layer
on a PNG gives two layers; Save As "flat.jpg" asks "Flatten the layers?", and its Cancel
leaves no file and the window edited. Saved again with Flatten, the JPEG holds the
picture (Pillow: each half its colour), and Ctrl+S over it asks again (the window still
has its two layers); Cancel leaves the JPEG's bytes as they were."""

import os

from journey import Session, main, sha256, wait_until

LEFT, RIGHT = (200, 60, 40), (40, 90, 200)


def journey():
    from PIL import Image
    import numpy as np
    with Session(accessibility=True) as s:
        width, height = 160, 100
        path = os.path.join(s.work, "halves.png")
        picture = Image.new("RGB", (width, height), LEFT)
        picture.paste(RIGHT, (width // 2, 0, width, height))
        picture.save(path)
        s.launch(path)
        win = s.wait_window(r"^halves\.png")
        s.menu(win, "Layer", "Duplicate Layer")
        wait_until(lambda: "*" in s.title(win), 30, "the edited mark after the new layer")

        target = os.path.join(s.work, "flat.jpg")

        def question():
            return s.wait_control(name="^Flatten$", role="push button")

        def answer(button):
            flatten = question()
            parent = flatten.get_parent()
            buttons = [parent.get_child_at_index(i) for i in range(parent.get_child_count())]
            chosen = [b for b in buttons if b is not None and b.get_role_name() == "push button"
                      and b.get_name() == button]
            assert chosen, "the question has no %s" % button
            s.press(chosen[0])
            wait_until(lambda: s.control(name="^Flatten$", role="push button") is None, 30, "the question to close")

        def save_as_jpeg():
            s.key(win, "ctrl+shift+s")
            panel = s.wait_window("^Save As$")
            s.key(panel, "ctrl+a")
            s.type(panel, "flat.jpg")
            s.key(panel, "Return")

        save_as_jpeg()
        answer("Cancel")
        s.wait_no_window("^Save As$")
        assert not os.path.exists(target), "Cancel of the flatten question still wrote the JPEG"
        assert "*" in s.title(win), "the window lost its edited mark without a save"

        save_as_jpeg()
        answer("Flatten")
        answered = set()

        def saved():
            # The JPEG options, if shown, are taken with their default.
            for w in s.windows("."):
                if w != win and w not in answered and s.title(w) != "Save As":
                    answered.add(w)
                    s.key(w, "Return")
            return os.path.exists(target) and not s.windows("^Save As$") and "*" not in s.title(win)
        wait_until(saved, 60, "flat.jpg to be saved")
        a = np.asarray(Image.open(target).convert("RGB")).astype(int)
        assert a.shape == (height, width, 3), a.shape
        for colour, part in ((LEFT, a[:, :width // 2 - 4]), (RIGHT, a[:, width // 2 + 4:])):
            worst = int(abs(part - np.array(colour)).max())
            assert worst <= 12, "a half of the JPEG is not its colour %s (off by %d)" % (colour, worst)

        # The window still has two layers: another save of them into the JPEG asks again.
        s.menu(win, "Layer", "Duplicate Layer")
        wait_until(lambda: "*" in s.title(win), 30, "the edited mark after another layer")
        before = sha256(target)
        s.key(win, "ctrl+s")
        answer("Cancel")
        assert sha256(target) == before, "Cancel of the flatten question changed the JPEG"
        assert "*" in s.title(win), "the window lost its edited mark without a save"


if __name__ == "__main__":
    main(journey)
