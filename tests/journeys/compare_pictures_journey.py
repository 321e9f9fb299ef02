"""Image > Compare Pictures… with two photos open: the factor 2 is typed, OK opens a new
window whose saved picture is the two photos' per-channel difference doubled (Pillow's
ImageChops.difference, doubled and held at 255)."""

import os

from journey import Session, full_size, idle_before, main, save_as, type_into, wait_until
from photos import marked_picture


def journey():
    from PIL import Image, ImageChops, ImageDraw
    width, height = (640, 480) if full_size() else (64, 48)
    with Session(accessibility=True) as s:
        first, second = os.path.join(s.work, "first.png"), os.path.join(s.work, "second.png")
        marked_picture(width, height, 1).save(first)
        other = marked_picture(width, height, 2)
        ImageDraw.Draw(other).rectangle((width // 2, height // 2, width - 1, height - 1), fill=(255, 255, 255))
        other.save(second)
        s.launch(first, second)
        s.wait_window(r"^second\.png")
        win = s.wait_window(r"^first\.png")
        s.activate(win)
        s.menu(win, "Image", "Compare Pictures…")
        dialog = s.wait_window("^Compare Pictures$")
        type_into(s, dialog, s.wait_control(dialog, role="text", index=0), "2")
        s.press(s.wait_control(dialog, name="^OK$", role="push button"))
        s.wait_no_window("^Compare Pictures$")

        compared = s.wait_window(r"\(compared\)")
        s.activate(compared)
        saved = save_as(s, compared, "difference.png")
        wait_until(lambda: os.path.getsize(saved) > 0, 30, "the saved difference",
                   doomed=idle_before(s, lambda: os.path.getsize(saved) > 0, "the saved difference"))
        with Image.open(first) as a, Image.open(second) as b, Image.open(saved) as result:
            expected = ImageChops.difference(a.convert("RGB"), b.convert("RGB")).point(lambda v: min(255, 2 * v))
            assert result.size == expected.size, result.size
            assert expected.getbbox() is not None
            assert ImageChops.difference(result.convert("RGB"), expected).getbbox() is None


if __name__ == "__main__":
    main(journey)
