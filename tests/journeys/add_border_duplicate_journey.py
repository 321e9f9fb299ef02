"""Image > Add Border... with the border around the picture (kind 1) 10 pixels wide on a
100 x 100 PNG: the picture saved afterwards is 120 x 120 (ImageMagick's identify), its
middle untouched. File > Duplicate… proposes "Copy of <name>"; the name typed, with a
slash in it, becomes the new window's title and never a file."""

import os

from journey import Session, main, require_tools, save_as, text, type_into, wait_until


def journey():
    require_tools("identify")
    from PIL import Image
    with Session(accessibility=True) as s:
        path = os.path.join(s.work, "square.png")
        Image.new("RGB", (100, 100), (30, 160, 90)).save(path)
        s.launch(path)
        win = s.wait_window(r"square\.png")

        s.menu(win, "Image", "Add Border...")
        dialog = s.wait_window("^Add Border$")
        s.press(s.wait_control("^Add Border$", role="combo box"))
        s.press(wait_until(lambda: next((c for c in s.controls(None, name="Around the picture")
                                         if c.get_role_name() != "combo box"), None), 30,
                           "the kind menu's item"))
        s.wait_control("^Add Border$", name="Around the picture", role="combo box")
        size = s.wait_control("^Add Border$", role="text")
        type_into(s, dialog, size, "10")
        wait_until(lambda: text(s.control("^Add Border$", role="text")) == "10", 30, "the size 10 in its field")
        s.press(s.wait_control("^Add Border$", name="OK", role="push button"))
        s.wait_no_window("^Add Border$")

        saved = save_as(s, win, "bordered.png")
        out = s.run(["identify", "-format", "%w %h", saved]).strip()
        assert out == "120 120", "the bordered picture is %s" % out
        im = Image.open(saved).convert("RGB")
        assert im.getpixel((60, 60)) == (30, 160, 90), "the middle changed: %s" % (im.getpixel((60, 60)),)
        assert im.getpixel((60, 4)) != (30, 160, 90), "no border at the top edge"

        # Duplicate…: the proposed name, then a typed one with a slash.
        before = set(os.listdir(s.work))
        s.menu(win, "File", "Duplicate\u2026")
        duplicate = s.wait_window("^Duplicate$")
        field = s.wait_control("^Duplicate$", role="text")
        wait_until(lambda: text(s.control("^Duplicate$", role="text")) == "Copy of bordered.png", 30,
                   "the proposed name (shown: %r)" % text(field))
        type_into(s, duplicate, field, "Shot/2 copy")
        s.press(s.wait_control("^Duplicate$", name="OK", role="push button"))
        s.wait_no_window("^Duplicate$")
        s.wait_window(r"^Shot/2 copy")
        assert set(os.listdir(s.work)) == before, "the duplicate wrote a file: %s" % (set(os.listdir(s.work)) - before)
        assert not os.path.exists(os.path.join(s.work, "Shot"))


if __name__ == "__main__":
    main(journey)
