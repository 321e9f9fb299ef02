"""File > Page Setup… over a wide picture, with automatic orientation on (its factory
setting), shows the orientation the print will take: Landscape is the checked choice,
and the page File > Print… then writes is wider than tall (pdfinfo). Portrait chosen
there is what the next print uses: the page comes out taller than wide."""

import os
import re
import subprocess

from journey import Session, is_checked, main, print_to_file, require_tools, wait_until


def page_size(pdf):
    info = subprocess.run(["pdfinfo", pdf], capture_output=True, text=True, check=True).stdout
    found = re.search(r"Page size:\s+([\d.]+) x ([\d.]+)", info)
    assert found, info
    return float(found.group(1)), float(found.group(2))


def page_setup(s, win):
    """Opens File > Page Setup…; answers the dialog and its orientation choices."""
    s.menu(win, "File", "Page Setup…")
    dialog = s.wait_window("^Page Setup$")
    choices = {name: s.wait_control("^Page Setup$", name="^%s$" % name, role="radio button")
               for name in ("Portrait", "Landscape")}
    return dialog, choices


def journey():
    require_tools("pdfinfo")
    from PIL import Image
    with Session(accessibility=True) as s:
        source = os.path.join(s.work, "wide.png")
        Image.new("RGB", (120, 80), (30, 120, 200)).save(source)
        s.launch(source)
        win = s.wait_window(r"wide\.png")

        dialog, choices = page_setup(s, win)
        wait_until(lambda: is_checked(choices["Landscape"]) and not is_checked(choices["Portrait"]), 20,
                   "Page Setup to show Landscape for the wide picture")
        s.press(s.wait_control("^Page Setup$", name="^OK$", role="push button"))
        s.wait_no_window("^Page Setup$")
        s.menu(win, "File", "Print…")
        kept = os.path.join(s.work, "kept.pdf")
        print_to_file(s, kept)
        w, h = page_size(kept)
        assert w > h, "Page Setup showed Landscape, the page is %g x %g" % (w, h)

        dialog, choices = page_setup(s, win)
        s.press(choices["Portrait"])
        wait_until(lambda: is_checked(choices["Portrait"]), 20, "Portrait to be chosen")
        s.press(s.wait_control("^Page Setup$", name="^OK$", role="push button"))
        s.wait_no_window("^Page Setup$")
        s.menu(win, "File", "Print…")
        portrait = os.path.join(s.work, "portrait.pdf")
        print_to_file(s, portrait)
        w, h = page_size(portrait)
        assert w < h, "Portrait was chosen in Page Setup, the page is %g x %g" % (w, h)
        assert dialog


if __name__ == "__main__":
    main(journey)
