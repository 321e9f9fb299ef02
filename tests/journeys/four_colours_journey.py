"""Adjust > Four Colours... on a grey ramp: the dialog opens at four colours with the
first bound at 50; with 60 typed as the first bound and OK, the saved picture holds the
four registered colours in bands that change at grey levels 60, 100 and 150 (the last
colour in use taking everything from 150 up), read back with numpy."""

import os

from journey import Session, main, save_as, text, type_into, wait_until

TITLE = "^Four Colours$"

# The registered colours: 0.9 of full strength, truncated to 229.
BLUE, RED, GREEN, MAGENTA = (0, 0, 229), (229, 0, 0), (0, 229, 0), (229, 0, 229)


def journey():
    import numpy as np
    from PIL import Image
    with Session(accessibility=True) as s:
        source = os.path.join(s.work, "ramp.png")
        ramp = Image.new("RGB", (256, 24))
        ramp.putdata([(x, x, x) for _ in range(24) for x in range(256)])
        ramp.save(source)
        s.launch(source)
        win = s.wait_window(r"^ramp\.png")

        s.menu(win, "Adjust", "Four Colours...")
        dialog = s.wait_window(TITLE)
        count = s.wait_control(dialog, role="text", index=0)
        first = s.wait_control(dialog, role="text", index=1)
        wait_until(lambda: text(count) == "4" and text(first) == "50", 30,
                   "four colours from bound 50 (%r, %r)" % (text(count), text(first)))
        type_into(s, dialog, first, "60")
        wait_until(lambda: text(first) == "60", 30, "the first bound to keep 60 (%r)" % text(first))
        s.press(s.wait_control(dialog, name="^OK$", role="push button"))
        s.wait_no_window(TITLE)

        with Image.open(save_as(s, win, "bands.png")) as im:
            row = np.asarray(im.convert("RGB"))[12]
        expected = [BLUE if x < 60 else RED if x < 100 else GREEN if x < 150 else MAGENTA for x in range(256)]
        wrong = [x for x in range(256) if tuple(int(c) for c in row[x]) != expected[x]]
        assert not wrong, "grey levels %s took %s" % (wrong[:8], [tuple(row[x]) for x in wrong[:8]])


if __name__ == "__main__":
    main(journey)
