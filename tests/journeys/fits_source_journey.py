"""Save As FITS names the saved file in the header.

The user opens a picture, chooses Save As, shows all formats in the panel's Format
pop-up, picks FITS, names the file "sky" and saves. astropy reads the header's SOURCE
card: the saved file's name, never the temporary the save fills beside it
(".odsave-..."), and no temporary is left.
"""

import os
import subprocess

from journey import Session, full_size, labelled, main, replace_text, wait_until


def source_card(path):
    r = subprocess.run(["/usr/bin/python3", "-c",
                        "import sys; from astropy.io import fits; print(fits.getheader(sys.argv[1])['SOURCE'])", path],
                       capture_output=True, text=True)
    return r.stdout.strip() if r.returncode == 0 else "(astropy: %s)" % r.stderr.strip()[-200:]


def journey():
    with Session(accessibility=True) as s:
        from PIL import Image
        width, height = (3000, 2000) if full_size() else (64, 48)
        picture = os.path.join(s.work, "night.png")
        im = Image.new("RGB", (width, height), (20, 30, 60))
        im.paste((255, 0, 0), (0, 0, width // 10, height // 10))  # the marked corner
        im.save(picture)

        s.launch(picture)
        win = s.wait_window(r"^night\.png")

        def popups():
            # The program's mapped windows, pop-up menus among them (they carry no title).
            return len(s.app_windows())

        s.key(win, "ctrl+shift+s")
        panel = s.wait_window("^Save As$")
        # The panel is laid out with its format accessory under the file list.
        wait_until(lambda: s.geometry(panel)[3] >= 400, 20, "the Save As panel with its accessory")
        s.activate(panel)
        shown = popups()

        def formats_listed():
            """How many entries the Format pop-up's list holds (on the accessibility bus)."""
            entries = labelled(s, "^Save As$", "Format:", "combo box").get_child_at_index(0)
            return entries.get_child_count() if entries is not None else 0
        short_list = formats_listed()
        s.press(labelled(s, "^Save As$", "Format:", "combo box"))  # the accessory's Format pop-up
        wait_until(lambda: popups() > shown, 10, "the Format pop-up")
        s.type(None, "Show All Formats")  # its last item
        s.key(None, "Return")
        wait_until(lambda: popups() == shown, 10, "the pop-up to close")
        wait_until(lambda: formats_listed() > short_list, 10, "the Format pop-up to list every format")
        s.press(labelled(s, "^Save As$", "Format:", "combo box"))
        wait_until(lambda: popups() > shown, 10, "the Format pop-up with every format")
        s.type(None, "FITS")
        s.key(None, "Return")
        wait_until(lambda: popups() == shown, 10, "the pop-up to close")
        replace_text(s, s.wait_control("^Save As$", name="File name:", role="text"), "sky", expect=False)
        s.key(None, "Return")
        s.wait_no_window("^Save As$")
        saved = os.path.join(s.work, "sky.fit")
        wait_until(lambda: os.path.exists(saved) and os.path.getsize(saved) >= 2880, 60, "sky.fit")
        assert source_card(saved) == "sky.fit", source_card(saved)

        leftovers = [n for n in os.listdir(s.work) if n.startswith(".odsave-")]
        assert not leftovers, leftovers


if __name__ == "__main__":
    main(journey)
