"""Window > Overview shows a large picture whole with a white frame around the part the
window shows; dragging the frame scrolls the window by the ratio of the picture to its
overview (the scroll bars' values read back from the window), and a click beside the
frame centres the window's view on the clicked spot."""

import os

from journey import Session, extents, full_size, main, wait_until


def scroll_values(s, win):
    """(horizontal, vertical) values of the window's scroll bars."""
    bars = s.controls(win, role="scroll bar")
    horizontal = vertical = None
    for b in bars:
        x, y, w, h = extents(b)
        value = b.get_current_value()
        if w > h and w > 100:
            horizontal = value
        elif h > w and h > 100:
            vertical = value
    return horizontal, vertical


def frame_box(s, palette, work):
    """The white frame's box on the screen, and the overview picture's box."""
    from PIL import Image
    px0, py0, _, _ = s.geometry(palette)
    grab = Image.open(s.screenshot(os.path.join(work, "overview.png"), palette)).convert("RGB")
    px = grab.load()
    w, h = grab.size
    white, picture = [], []
    # The picture, dimmed or not, is bluer than the palette's grey background.
    for y in range(h):
        for x in range(w):
            p = px[x, y]
            if p == (255, 255, 255):
                white.append((x, y))
            elif p[2] - p[0] > 20:
                picture.append((x, y))
    if not white or not picture:
        return None
    fx = [p[0] for p in white]
    fy = [p[1] for p in white]
    ix = [p[0] for p in picture]
    iy = [p[1] for p in picture]
    return ((px0 + min(fx), py0 + min(fy), max(fx) - min(fx) + 1, max(fy) - min(fy) + 1),
            (px0 + min(ix), py0 + min(iy), max(ix) - min(ix) + 1, max(iy) - min(iy) + 1))


def journey():
    from PIL import Image
    width, height = (6000, 4000) if full_size() else (3000, 2000)
    with Session(accessibility=True) as s:
        path = os.path.join(s.work, "large.jpg")
        # Dark blue, brighter to the right, so no pixel of it is white.
        row = Image.linear_gradient("L").rotate(90).resize((width, 1))
        blue = row.point(lambda v: 60 + v // 2).resize((width, height))
        zero = Image.new("L", (width, height), 0)
        Image.merge("RGB", (zero, zero, blue)).save(path, quality=90)
        s.launch(path)
        win = s.wait_window(r"large\.jpg")
        s.menu(win, "View", "Actual Size")
        wait_until(lambda: None not in scroll_values(s, win), 30, "the window to scroll both ways")
        s.menu(win, "Window", "Overview")
        palette = s.wait_window("^Overview$")
        boxes = wait_until(lambda: frame_box(s, palette, s.work), 30, "the overview with its white frame")
        frame, picture = boxes
        ratio_x = width / picture[2]
        ratio_y = height / picture[3]
        h0, v0 = scroll_values(s, win)

        # Drag the frame 30 right and 20 down.
        cx, cy = frame[0] + frame[2] // 2, frame[1] + frame[3] // 2
        s.run(["xdotool", "mousemove", "--sync", str(cx), str(cy), "mousedown", "1"])
        for k in range(1, 11):
            s.run(["xdotool", "mousemove", "--sync", str(cx + 3 * k), str(cy + 2 * k)])
        s.run(["xdotool", "mouseup", "1"])

        def moved():
            h1, v1 = scroll_values(s, win)
            return (abs((h1 - h0) - 30 * ratio_x) <= 2 * ratio_x + 2 and
                    abs((v1 - v0) - 20 * ratio_y) <= 2 * ratio_y + 2) and (h1, v1)
        h1, v1 = wait_until(moved, 30, "the window to scroll by the frame's move times %.1f (from %s to %s)" % (
            ratio_x, (h0, v0), scroll_values(s, win)))

        # The white frame followed.
        def followed():
            b = frame_box(s, palette, s.work)
            return b and abs(b[0][0] - (frame[0] + 30)) <= 2 and abs(b[0][1] - (frame[1] + 20)) <= 2
        wait_until(followed, 30, "the frame to follow the window's scrolling")

        # A click beside the frame, on its roomier side, centres the view there.
        b = frame_box(s, palette, s.work)[0]
        room_left, room_right = b[0] - picture[0], picture[0] + picture[2] - (b[0] + b[2])
        if room_right >= room_left:
            tx = picture[0] + picture[2] - frame[2] // 2 - 4
        else:
            tx = picture[0] + frame[2] // 2 + 4
        assert not (b[0] <= tx < b[0] + b[2]), "no room beside the frame: %s in %s" % (b, picture)
        ty = picture[1] + picture[3] // 2
        s.click(tx, ty)

        def centred():
            b = frame_box(s, palette, s.work)
            return b and abs((b[0][0] + b[0][2] / 2) - tx) <= 3
        wait_until(centred, 30, "the frame centred on the click")
        h2, _ = scroll_values(s, win)
        assert (h2 > h1) == (room_right >= room_left), "the click scrolled the window toward it: %s after %s" % (h2, h1)

if __name__ == "__main__":
    main(journey)
