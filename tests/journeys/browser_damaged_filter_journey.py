"""View > Filter by Rating > "Damaged Files" on a folder of broken pictures among sound
ones: the grid's entries (AT-SPI) become the files that djpeg and pngcheck refuse, the
caption under the grid names the filter, the menu ticks that choice in its group and the
unfiltered choice of every other group, and "All Files"
brings every file back."""

import os
import struct
import subprocess

from PIL import Image, PngImagePlugin

from browser_filter_popup_journey import shown_names as shown_in_order
from journey import Session, is_checked, is_showing, main, menu_items, wait_progress, wait_until


def shown_names(s, window):
    """The names of the shown item list's entries in name order, or None while none is shown."""
    names = shown_in_order(s, window)
    return None if names is None else sorted(names)


def refused(path):
    """Whether the format's own tool finds the file damaged."""
    tool = ["djpeg", path] if path.endswith(".jpg") else ["pngcheck", "-q", path]
    return subprocess.run(tool, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60).returncode != 0


def make_folder(folder):
    for i in range(4):
        picture = Image.new("RGB", (480, 360))
        picture.putdata([((x * 3 + i * 40) & 255, (y * 2) & 255, (x ^ y) & 255) for y in range(360) for x in range(480)])
        picture.save(os.path.join(folder, "sound%d.jpg" % i), quality=90)
        picture.save(os.path.join(folder, "sound%d.png" % i))
    whole = open(os.path.join(folder, "sound0.jpg"), "rb").read()
    open(os.path.join(folder, "cut_half.jpg"), "wb").write(whole[: len(whole) // 2])
    open(os.path.join(folder, "no_end.jpg"), "wb").write(whole[:-2])
    png = open(os.path.join(folder, "sound1.png"), "rb").read()
    open(os.path.join(folder, "cut_rows.png"), "wb").write(png[: len(png) * 9 // 10])
    at = png.find(b"IDAT") + 200
    open(os.path.join(folder, "flipped.png"), "wb").write(png[:at] + bytes([png[at] ^ 0x5A]) + png[at + 1:])
    # Sound data under a wrong chunk check: the IDAT chunk's CRC flipped, and a letter of
    # a tEXt chunk flipped under its CRC.
    crc = png.find(b"IDAT") + 4 + struct.unpack(">I", png[png.find(b"IDAT") - 4:png.find(b"IDAT")])[0]
    open(os.path.join(folder, "idat_crc.png"), "wb").write(png[:crc] + bytes([png[crc] ^ 0xFF]) + png[crc + 1:])
    text = PngImagePlugin.PngInfo()
    text.add_text("Comment", "a sound picture")
    picture.save(os.path.join(folder, "text_crc.png"), pnginfo=text)
    texted = open(os.path.join(folder, "text_crc.png"), "rb").read()
    at = texted.find(b"tEXt") + 4
    open(os.path.join(folder, "text_crc.png"), "wb").write(texted[:at] + bytes([texted[at] ^ 0x20]) + texted[at + 1:])


def journey():
    with Session(accessibility=True) as s:
        folder = os.path.join(s.work, "broken")
        os.makedirs(folder)
        make_folder(folder)
        listing = sorted(os.listdir(folder))
        damaged = sorted(n for n in listing if refused(os.path.join(folder, n)))
        assert sorted(damaged) == ["cut_half.jpg", "cut_rows.png", "flipped.png", "idat_crc.png", "no_end.jpg",
                               "text_crc.png"], damaged

        app = s.launch("-browser", folder)
        browser = s.wait_window("^broken$")
        def strangers():
            extra = sorted(set(shown_names(s, browser) or ()) - set(listing))
            return "names not in the folder shown: %s" % extra if extra else None
        wait_until(lambda: shown_names(s, browser) == listing, 60, "every file shown", doomed=strangers)

        s.menu(browser, "View", "Filter by Rating", "Damaged Files")
        sound = set(listing) - set(damaged)
        # The list is compared as it settles: a sound file listed is wrong at once, and a
        # list that stays short of the damaged files while the program is idle has its
        # verdict (a verifier that passes a damaged file over never lists it).
        names = wait_progress(lambda: shown_names(s, browser), lambda v: v == damaged, 60,
                              "only the %d files the tools refuse shown (%s)" % (len(damaged), damaged),
                              doomed=lambda v: "sound files listed as damaged: %s" % sorted(sound & set(v))
                              if v and sound & set(v) else None, stall=6)
        caption = "%d items \u2014 Filter: Damaged Files" % len(damaged)
        s.wait_control(browser, name="^%s$" % caption, role="label", timeout=60)

        # The menu ticks the filter in force, and in every other group its unfiltered choice.
        s.menu(browser, "View", "Filter by Rating")
        # no doom: the menu opening; what it ticks is judged once it is read
        menu = wait_until(lambda: next((c for c in s.controls(browser, name="^Filter by Rating$", menus=True)
                                        if is_showing(c) and menu_items(c)), None), 30, "the open filter menu")
        # no doom: the first ticked item read; the whole list of ticks is compared at once
        ticked = wait_until(lambda: [c.get_name() for c in menu_items(menu) if is_checked(c)] or None, 30,
                            "a ticked item")
        assert ticked == ["All ratings", "Files and folders", "Geotagged and untagged", "Damaged Files"], \
            "ticked: %r" % ticked
        for item in menu_items(menu):
            if item.get_name() == "All Files":
                s.press(item)
                break
        wait_progress(lambda: shown_names(s, browser), lambda v: v == listing, 60, "every file shown again",
                      stall=6)
        s.wait_control(browser, name="^%d items$" % len(listing), role="label", timeout=60)
        assert names == damaged
        s.key(browser, "ctrl+q")
        assert s.wait_exit(app, 120) == 0, "ordalith did not quit cleanly"


if __name__ == "__main__":
    main(journey)
