"""Image commands on the selection and the whole picture, through the image window's
menus: a rectangle dragged in the picture, grown by Edit > Expand or Contract Selection…
(10 pixels typed into each field), becomes a new image by Image > New Image from
Selection, which Pillow reads, once saved, at the grown size. Image > Use as Folder Icon…
then makes the picture the custom icon of a folder typed into the folder panel: gio reads
the folder's metadata::custom-icon on the journey's own session bus, a 1,024-pixel PNG."""

import os
import re

from journey import Session, main, require_tools, save_as, wait_steady, wait_until

COLOUR = (220, 120, 40)


def picture_box(s, win):
    from PIL import Image
    import numpy as np
    a = np.asarray(Image.open(s.screenshot(os.path.join(s.dir, "window.png"), win)).convert("RGB")).astype(int)
    ys, xs = np.nonzero(abs(a - np.array(COLOUR)).sum(-1) <= 6)
    if len(xs) < 100:
        return None
    return xs.min(), ys.min(), xs.max() + 1, ys.max() + 1


def journey():
    require_tools("gio")
    from PIL import Image
    with Session(accessibility=True) as s:
        path = os.path.join(s.work, "picture.png")
        Image.new("RGB", (240, 180), COLOUR).save(path)
        s.launch(path)
        win = s.wait_window(r"^picture\.png")
        box = wait_steady(lambda: picture_box(s, win), 60, "the picture on the screen")
        assert box[2] - box[0] >= 238, "the picture is not shown at 100 %%: %s" % (box,)

        # The rectangle selection is the window's first tool: 60 x 40 pixels dragged.
        wx, wy, _, _ = s.geometry(win)
        sx, sy = wx + box[0] + 50, wy + box[1] + 50
        s.run(["xdotool", "mousemove", "--sync", str(sx), str(sy), "mousedown", "1"])
        for step in range(1, 9):
            s.run(["xdotool", "mousemove", "--sync", str(sx + 60 * step // 8), str(sy + 40 * step // 8)])
        s.run(["xdotool", "mouseup", "1"])

        s.menu(win, "Edit", "Expand or Contract Selection…")
        dialog = "^Expand or Contract Selection$"
        s.wait_window(dialog)
        for index in range(2):
            field = s.wait_control(dialog, role="text", index=index)
            s.press(field, keys_follow=True)
            s.run(["xdotool", "key", "--clearmodifiers", "ctrl+a"])
            s.run(["xdotool", "type", "--delay", "20", "10"])
        s.run(["xdotool", "key", "--clearmodifiers", "Tab"])
        s.key(s.wait_window(dialog), "Return")
        s.wait_no_window(dialog)

        s.menu(win, "Image", "New Image from Selection")
        copy = s.wait_window(r"^From Clipboard")
        grown = save_as(s, copy, "grown.png", leave=(win,))
        with Image.open(grown) as im:
            w, h = im.size
            # The drag's first and last pixels may fall either side of a pixel's edge.
            assert abs(w - 80) <= 2 and abs(h - 60) <= 2, "the new image is %dx%d, not about 80x60" % (w, h)
            assert im.convert("RGB").getpixel((w // 2, h // 2)) == COLOUR, "the new image is not the picture's"

        album = os.path.join(s.work, "Album")
        os.makedirs(album)
        s.menu(win, "Image", "Use as Folder Icon…")
        panel = s.wait_window("^Choose a Folder$")
        s.key(panel, "ctrl+a")
        s.type(panel, album)
        s.key(panel, "Return")
        s.wait_no_window("^Choose a Folder$")

        def icon():
            info = s.run(["gio", "info", "-a", "metadata::custom-icon", album], check=False)
            found = re.search(r"metadata::custom-icon: file://(\S+)", info)
            return found.group(1) if found else None

        png = wait_until(icon, 30, "the folder's custom icon")
        with Image.open(png) as im:
            assert im.size == (1024, 1024), "the icon is %s" % (im.size,)
            assert im.convert("RGB").getpixel((512, 512)) == COLOUR, "the icon's middle is not the picture"


if __name__ == "__main__":
    main(journey)
