"""One colour table for a folder of pictures from the Convert and Modify window: source
and destination chosen in the folder panels, the action popup set to "Calculate
Superpalette", every picture selected and Convert pressed; the save panel "Save Color
Table" takes the table's name (the panel adds the extension of the format it shows). The
table then holds 256 colours (768 bytes) among which
lie, within a few levels, the flat colours of every picture."""

import os

from PIL import Image

from convert_run_journey import choose_action, convert_until_window, open_convert_between
from journey import Session, fill_folder_panel, full_size, idle_before, main, wait_until

COLOURS = [(230, 20, 20), (20, 30, 220), (30, 200, 40), (250, 240, 30)]


def journey():
    count = 40 if full_size() else 4
    with Session(accessibility=True) as s:
        pictures = os.path.join(s.home, "Pictures")
        src, out = os.path.join(pictures, "shots"), os.path.join(pictures, "tables")
        os.makedirs(src)
        os.makedirs(out)
        for i in range(count):
            Image.new("RGB", (320, 240), COLOURS[i % len(COLOURS)]).save(os.path.join(src, "shot_%03d.png" % i))
        table = os.path.join(out, "Shots Table")

        browser = open_convert_between(s, src, out)
        choose_action(s, browser, "Calculate Superpalette", "Calculate")
        panel = convert_until_window(s, browser, "^Save Color Table$", "the colour table's save panel")
        fill_folder_panel(s, panel, "^Save Color Table$", table)

        def written():
            for name in os.listdir(out):
                path = os.path.join(out, name)
                if name.startswith(os.path.basename(table)) and os.path.getsize(path) == 768:
                    with open(path, "rb") as f:
                        return f.read()
            return None
        data = wait_until(written, 300, "the colour table %s" % table, interval=1.0,
                          doomed=idle_before(s, written, "the colour table %s" % table))
        entries = [tuple(data[i:i + 3]) for i in range(0, 768, 3)]
        for colour in COLOURS:
            assert any(all(abs(a - b) <= 8 for a, b in zip(entry, colour)) for entry in entries), \
                "%s is not in the table %s" % (colour, entries[:8])


if __name__ == "__main__":
    main(journey)
