"""Window > Text Objects with the text tool: two texts typed on a white picture are listed
by the palette; the second one's visibility box is cleared there, Flatten All draws the
texts that show into the picture, and the saved PNG (read by Pillow) has the first text's
dark pixels and none where the hidden one stood."""

import os

from journey import Session, extents, full_size, is_enabled, main, save_as, text, wait_until


def white_box(s, win):
    """The picture's box on the screen: the white part of the window."""
    from PIL import Image
    wx, wy, _, _ = s.geometry(win)
    im = Image.open(s.screenshot(os.path.join(s.dir, "window.png"), win)).convert("RGB")
    box = im.point(lambda v: 255 if v == 255 else 0).convert("L").point(lambda v: 255 if v == 255 else 0).getbbox()
    if not box or box[2] - box[0] < 100:
        return None
    return wx + box[0], wy + box[1], box[2] - box[0], box[3] - box[1]


def shown(s, win, title):
    """The palette's window: the palettes wait hidden while the program has no active
    window (as focus passes from one window to another on a busy display) and come back
    when the image window is active again."""
    def up():
        found = s.windows(title)
        if not found:
            s.activate(win)
        return found and found[0]
    return wait_until(up, 30, "the palette %s to show" % title, interval=0.2)


def on_screen(s, window, box):
    """A control's box where the screen shows it: the program's idea of where its window
    stands may lag behind where the window manager put it (a palette that came back), so
    the box is placed from the window's inside as xwininfo gives it."""
    tops = [c for c in s.controls(window, name="^Text Objects$") if c.get_role_name() in ("frame", "window", "dialog", "filler")]
    if not tops:
        return None
    qx, qy, _, _ = extents(tops[0])
    gx, gy, _, _ = s.geometry(window)
    x, y, w, h = box
    return x - qx + gx, y - qy + gy, w, h


def journey():
    from PIL import Image
    width, height = (600, 300) if full_size() else (400, 200)
    with Session(accessibility=True) as s:
        path = os.path.join(s.work, "page.png")
        Image.new("RGB", (width, height), (255, 255, 255)).save(path)
        s.launch(path)
        win = s.wait_front_window(r"page\.png")
        s.menu(win, "Window", "Toolbox")
        toolbox = s.wait_window("^Toolbox$")
        s.activate(win)
        s.key(win, "v")
        x, y, w, h = wait_until(lambda: white_box(s, win), 30, "the white picture in the window")
        for word, at in (("AB", 0.15), ("CD", 0.6)):
            s.activate(win)
            s.click(int(x + w * at), int(y + h * 0.4), keys_follow=True)
            s.type(win, word)
            s.key(win, "Escape")

        s.menu(win, "Window", "Text Objects")
        palette = s.wait_window("^Text Objects$")
        cells = {}

        def listed():
            palette_now = shown(s, win, "^Text Objects$")
            cells.clear()
            for c in s.controls(palette_now, role="table cell"):
                cells[text(c) or c.get_name()] = c
            if "AB" not in cells or "CD" not in cells:
                return None
            # The visibility box of CD's row: the cell left of its text.
            cx, cy, cw, ch = extents(cells["CD"])
            boxes = [extents(c) for c in s.controls(palette_now, role="table cell")
                     if abs(extents(c)[1] - cy) <= 2 and extents(c)[0] < cx]
            if not boxes:
                return None
            return on_screen(s, palette_now, boxes[0])
        bx, by, bw, bh = wait_until(listed, 30, "the palette to list AB and CD (it lists %s)" % list(cells))
        s.run(["xdotool", "mousemove", "--sync", str(bx + 10), str(by + bh // 2), "click", "1"])
        shown(s, win, "^Text Objects$")
        flatten_all = s.wait_control(palette, name="Flatten All", role="push button")
        wait_until(lambda: is_enabled(flatten_all), 30, "Flatten All to be enabled")
        fx, fy, fw, fh = wait_until(lambda: on_screen(s, shown(s, win, "^Text Objects$"), extents(flatten_all)), 30,
                                    "Flatten All on the screen")
        s.run(["xdotool", "mousemove", "--sync", str(fx + fw // 2), str(fy + fh // 2), "click", "1"])
        wait_until(lambda: not [c for c in s.controls(palette, role="table cell") if (text(c) or c.get_name()) in ("AB", "CD")],
                   30, "the palette's rows to go with the flattened texts")

        saved = save_as(s, win, "flat.png", leave=(toolbox, palette))
        with Image.open(saved) as im:
            grey = im.convert("L")
            left = grey.crop((0, 0, width // 2, height)).getextrema()
            right = grey.crop((int(width * 0.55), 0, width, height)).getextrema()
        assert left[0] < 128, "the visible text was not drawn (levels %s)" % (left,)
        assert right == (255, 255), "the hidden text was drawn (levels %s)" % (right,)


if __name__ == "__main__":
    main(journey)
