"""Image > DRI Maker… with three bracketed JPEGs of one scene open (a dark, a middle and a
bright exposure): OK opens one new document, DRIMaker, and Save As of it writes a picture
of the base's size (the window the command came from)."""

import os

from journey import Session, full_size, main, save_as, wait_until

TITLE = "^Merge Exposures$"


def journey():
    from PIL import Image
    with Session(accessibility=True) as s:
        width, height = (640, 400) if full_size() else (96, 64)
        paths = []
        for name, gain in (("middle", 1.0), ("dark", 0.45), ("bright", 1.8)):
            im = Image.new("RGB", (width, height))
            im.putdata([tuple(min(255, int(((x * 255) // width) * gain)) for _ in range(3))
                        for y in range(height) for x in range(width)])
            path = os.path.join(s.work, name + ".jpg")
            im.save(path, quality=92)
            paths.append(path)
        # The others a different size: cut or padded to the base's.
        with Image.open(paths[2]) as im:
            im.resize((width + 40, height + 20)).save(paths[2], quality=92)
        s.launch(*paths)
        for name in ("middle", "dark", "bright"):
            s.wait_window(r"^%s\.jpg" % name)
        base = s.wait_window(r"^middle\.jpg")
        s.activate(base)
        s.menu(base, "Image", "DRI Maker…")
        dialog = s.wait_window(TITLE)
        s.press(s.wait_control(dialog, name="^OK$", role="push button"))
        s.wait_no_window(TITLE)
        merged = s.wait_window("^DRIMaker")
        wait_until(lambda: len(s.windows("^DRIMaker")) == 1, 30, "one merged document")
        saved = save_as(s, merged, "merged.png")
        with Image.open(saved) as im:
            assert im.size == (width, height), "the merge is %r, not the base's %r" % (im.size, (width, height))


if __name__ == "__main__":
    main(journey)
