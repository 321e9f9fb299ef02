"""The colour profile editor's profile pop-ups list a path as its file and every enclosing
folder: Image > Edit Colour Profile…, the default RGB profile's pop-up offers "Choose…";
a profile file chosen there, two folders deep in the journey's own folder, becomes the
pop-up's title, and the pop-up then lists "Choose…", "<None>", the file and its folders up
to "/" in order. The profile file is written by Pillow's ImageCms."""

import os

from journey import Session, main, text, wait_until

RGB_POPUP = 4  # the combo boxes in order: image, printer, sRGB, EXIF, RGB, CMYK, ...


def popup_titles(combo):
    """The titles of the combo box's list, top to bottom."""
    titles = []

    def walk(node, depth):
        for i in range(node.get_child_count() if depth < 6 else 0):
            child = node.get_child_at_index(i)
            if child is None:
                continue
            if child.get_role_name() == "list item" and child.get_name():
                titles.append(child.get_name())
            walk(child, depth + 1)
    walk(combo, 0)
    return titles


def journey():
    from PIL import Image, ImageCms
    with Session(accessibility=True) as s:
        picture = os.path.join(s.work, "flat.png")
        Image.new("RGB", (400, 300), (120, 120, 120)).save(picture)
        folder = os.path.join(s.work, "Profiles A", "deep")
        os.makedirs(folder)
        profile = os.path.join(folder, "mine.icc")
        with open(profile, "wb") as f:
            f.write(ImageCms.ImageCmsProfile(ImageCms.createProfile("sRGB")).tobytes())

        s.launch(picture)
        win = s.wait_window(r"^flat\.png")
        s.menu(win, "Image", "Edit Colour Profile…")
        dialog = s.wait_window("^Color Management$")
        popup = s.wait_control(dialog, role="combo box", index=RGB_POPUP)
        s.press(popup)
        wait_until(lambda: "Choose…" in popup_titles(popup), 30, "the pop-up's list with Choose…")
        # The list has the keyboard: its first item is "Choose…".
        s.run(["xdotool", "key", "Home", "Return"])
        panel = s.wait_window("^Choose", 30)
        s.key(panel, "ctrl+a")
        s.type(panel, profile)
        s.key(panel, "Return")
        s.wait_no_window("^Choose")
        wait_until(lambda: text(popup) == "mine.icc", 30, "the pop-up to show the chosen file (%r)" % text(popup))

        s.press(popup)
        expected = ["Choose…", "<None>", "mine.icc"]
        path = folder
        while path != "/":
            expected.append(os.path.basename(path))
            path = os.path.dirname(path)
        expected.append("/")
        titles = wait_until(lambda: (lambda t: t if "mine.icc" in t else None)(popup_titles(popup)), 30,
                            "the pop-up's list to show the file")
        assert titles == expected, "the pop-up lists %r instead of %r" % (titles, expected)
        s.key(dialog, "Escape")


if __name__ == "__main__":
    main(journey)
