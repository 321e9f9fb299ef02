"""Effects > Repeat... tiles the picture: a new user's counts show as 2 and 2 (the stored 0
is below the least count), 3 is typed across and 25 down, which the dialog holds at 20;
the saved picture is the original repeated 3 times across and 20 times down (Pillow
builds the same tiling)."""

import os

from journey import Session, full_size, idle_before, main, save_as, text, type_into, wait_until


def journey():
    from PIL import Image, ImageChops
    width, height = (120, 40) if full_size() else (24, 8)
    with Session(accessibility=True) as s:
        picture = os.path.join(s.work, "tile.png")
        Image.linear_gradient("L").resize((width, height)).convert("RGB").save(picture)
        s.launch(picture)
        win = s.wait_window(r"^tile\.png")
        s.activate(win)
        s.menu(win, "Effects", "Repeat...")
        dialog = s.wait_window("^Repeat$")
        across = s.wait_control(dialog, role="text", index=0)
        down = s.wait_control(dialog, role="text", index=1)
        assert (text(across), text(down)) == ("2", "2"), (text(across), text(down))
        type_into(s, dialog, across, "3")
        type_into(s, dialog, down, "25")
        wait_until(lambda: text(down) == "20", 30, "the vertical count held at 20")
        s.press(s.wait_control(dialog, name="^OK$", role="push button"))
        s.wait_no_window("^Repeat$")

        saved = save_as(s, win, "tiled.png")
        wait_until(lambda: os.path.getsize(saved) > 0, 30, "the saved picture",
                   doomed=idle_before(s, lambda: os.path.getsize(saved) > 0, "the saved picture"))
        with Image.open(picture) as source, Image.open(saved) as result:
            expected = Image.new("RGB", (3 * width, 20 * height))
            for x in range(3):
                for y in range(20):
                    expected.paste(source.convert("RGB"), (x * width, y * height))
            assert result.size == expected.size, result.size
            assert ImageChops.difference(result.convert("RGB"), expected).getbbox() is None


if __name__ == "__main__":
    main(journey)
