"""Image > Window Options… keeps the image window's quick-working settings: in a folder of
two Pillow pictures, the first is opened, the dialog's save place is changed from "Move
the original into the folder "Original"" (the default) to "Into the folder "Modified"",
and OK. The picture is inverted, and Go > Save and Next Image writes it into a new
"Modified" folder beside it (a PNG, as the original format is kept; Pillow finds it
inverted) while the original file stays byte for byte, and the window shows the next
picture. Opened again, the dialog shows the stored place; Cancel keeps it."""

import os

from PIL import Image

from journey import Session, main, sha256, wait_until

RED, GREEN = (220, 40, 40), (40, 200, 60)
ORIGINAL = 'Move the original into the folder "Original"'
MODIFIED = 'Into the folder "Modified"'


def journey():
    with Session(accessibility=True) as s:
        first, second = os.path.join(s.work, "a.png"), os.path.join(s.work, "b.png")
        Image.new("RGB", (240, 160), RED).save(first)
        Image.new("RGB", (240, 160), GREEN).save(second)
        kept = sha256(first)
        s.launch(first)
        win = s.wait_front_window(r"^a\.png")
        s.activate(win)

        s.menu(win, "Image", "Window Options…")
        dialog = s.wait_window("^Window Options$")
        s.open_popup(s.wait_control(dialog, name=ORIGINAL, role="combo box"))
        s.key(None, "Up", "Return")
        s.wait_control(dialog, name=MODIFIED, role="combo box")
        s.press(s.wait_control(dialog, name="OK", role="push button"))
        s.wait_no_window("^Window Options$")

        s.activate(win)
        s.menu(win, "Adjust", "Invert")
        wait_until(lambda: "*" in s.title(win), 30, "the edited mark after Invert")
        s.menu(win, "Go", "Save and Next Image")
        s.wait_title(win, r"^b\.png")
        written = os.path.join(s.work, "Modified", "a.png")
        wait_until(lambda: os.path.exists(written) and os.path.getsize(written) > 0, 30, "the file in Modified")
        with Image.open(written) as out:
            assert out.format == "PNG", out.format
            assert out.convert("RGB").getpixel((10, 10)) == tuple(255 - c for c in RED), out.getpixel((10, 10))
        assert sha256(first) == kept, "the original file changed"
        assert not os.path.exists(os.path.join(s.work, "Original")), "the original was moved"

        s.activate(win)
        s.menu(win, "Image", "Window Options…")
        dialog = s.wait_window("^Window Options$")
        s.wait_control(dialog, name=MODIFIED, role="combo box")
        s.press(s.wait_control(dialog, name="Cancel", role="push button"))
        s.wait_no_window("^Window Options$")


if __name__ == "__main__":
    main(journey)
