"""Save As DDS with its Options… set to DXT5: Pillow reads the saved surface as DXT5 with
the picture's alpha. Save As MacPaint shows its black-and-white note once; with the note's
"Do not show this message again" box ticked, the next MacPaint save goes without it."""

import os
import subprocess

from journey import Session, is_checked, main, open_save_options, require_tools, wait_until

NOTE_BOX = "^Do not show this message again$"


def journey():
    from PIL import Image
    require_tools("macptopbm", "pnmfile")
    with Session(accessibility=True) as s:
        picture = os.path.join(s.work, "mark.png")
        im = Image.new("RGBA", (64, 48))
        im.putdata([((x * 4) % 256, (y * 5) % 256, 90, 255 if x < 32 else 64) for y in range(48) for x in range(64)])
        im.paste((255, 0, 0, 255), (0, 0, 8, 8))
        im.save(picture)
        s.launch(picture)
        win = s.wait_window(r"^mark\.png")

        panel, dialog = open_save_options(s, win, "out.dds", "^DDS.*", "^DDS$")
        s.choose_typed(s.wait_control(dialog, name="^DXT1$", role="combo box"), "DXT5", "DXT5")
        s.wait_control(dialog, name="^DXT5$", role="combo box")
        s.press(s.wait_control(dialog, name="^OK$", role="push button"))
        s.wait_no_window("^DDS$")
        # Return would press the focused Options… again: the panel's Save button saves.
        s.press(s.wait_control(panel, name="^Save$", role="push button"))
        target = os.path.join(s.work, "out.dds")
        wait_until(lambda: os.path.exists(target) and os.path.getsize(target) >= 128 + 16 * 12 * 8
                   and not s.windows("^Save As$"), 60, "out.dds to be saved")
        with open(target, "rb") as f:
            head = f.read(128)
        assert head[84:88] == b"DXT5" and os.path.getsize(target) == 128 + 16 * 12 * 16, \
            "the surface is %r of %d bytes, not DXT5" % (head[84:88], os.path.getsize(target))
        saved = Image.open(target).convert("RGBA")
        alpha = [saved.getpixel((x, 20))[3] for x in (4, 60)]
        assert abs(alpha[0] - 255) <= 4 and abs(alpha[1] - 64) <= 8, "the alpha read back is %r" % alpha
        assert saved.getpixel((2, 2))[:3] == (255, 0, 0), "the red corner reads %r" % (saved.getpixel((2, 2)),)

        def save_macpaint(name, tick_note):
            s.key(win, "ctrl+shift+s")
            panel = s.wait_window("^Save As$")
            s.key(panel, "ctrl+a")
            s.type(panel, name)
            s.wait_control(panel, name="^MacPaint.*", role="combo box")
            s.press(s.wait_control(panel, name="^Save$", role="push button"))
            path = os.path.join(s.work, name)
            notes, answered = [], set()  # the note boxes seen, the questions answered

            def done():
                box = s.control(None, name=NOTE_BOX, role="check box")
                if box is not None and box not in notes:
                    notes.append(box)
                    if tick_note:
                        s.press(box)
                        wait_until(lambda: is_checked(box), 10, "the note's box to be ticked")
                    s.press(s.wait_control(None, name="^OK$", role="push button"))
                    return False
                # The question whether to flatten the alpha, asked once: its default flattens.
                flatten = s.control(None, name="^Flatten and Save$", role="push button")
                if flatten is not None and not answered:
                    answered.add("flatten")
                    s.press(flatten)
                    return False
                return os.path.exists(path) and not s.windows("^Save As$") and name in s.title(win)
            wait_until(done, 90, "%s to be saved" % name)
            size = subprocess.run(["sh", "-c", "macptopbm '%s' 2>/dev/null | pnmfile -size" % path],
                                  capture_output=True, text=True).stdout.strip()
            assert size == "576 720", "macptopbm reads %s as %r" % (name, size)
            return len(notes)

        assert save_macpaint("first.mac", True) == 1, "the MacPaint note did not show on the first save"
        assert save_macpaint("second.mac", False) == 0, "the MacPaint note showed again"


if __name__ == "__main__":
    main(journey)
