"""A folder of damaged JPEG XR files beside good pictures, opened as a launch opens it
(`ordalith -browser FOLDER`): one changed byte each, chosen among the mutants that
jxrlib's own decoder (JxrDecApp) cannot decode, many of which crash it. jxrlib decodes
in a process of its own, so the browser stays up: no window opens beside it, the good
pictures' cells are drawn, and each damaged file's cell shows the broken-picture icon
(compared as browser_damaged compares it)."""

import os
import random
import subprocess
import time

from PIL import Image

from journey import Session, StateCannotCome, extents, is_showing, main, require_tools, wait_progress, wait_until
from photos import yellow_marks
from browser_damaged_journey import MISSING_ICON, icon_difference

MUTANTS = 8


def damaged_jxr(folder, work):
    """Up to MUTANTS one-byte mutants of a lossless JPEG XR file that JxrDecApp fails on
    (a status other than 0, or a signal), named after the byte changed."""
    bmp, whole = os.path.join(work, "source.bmp"), os.path.join(work, "source.jxr")
    picture = Image.new("RGB", (320, 240))
    picture.putdata([((x * 3 + y) % 256, (y * 5) % 256, (x ^ y) % 256) for y in range(240) for x in range(320)])
    picture.save(bmp)
    subprocess.run(["JxrEncApp", "-i", bmp, "-o", whole, "-q", "1"], check=True, capture_output=True)
    with open(whole, "rb") as f:
        data = f.read()
    chosen = []
    rng = random.Random(20270102)
    tries = 0
    while len(chosen) < MUTANTS:
        tries += 1
        assert tries <= 400, "only %d of 400 mutants fail in JxrDecApp" % len(chosen)
        at = rng.randrange(200, len(data))
        mutant = bytearray(data)
        mutant[at] ^= rng.randrange(1, 256)
        path = os.path.join(work, "try.jxr")
        with open(path, "wb") as f:
            f.write(mutant)
        decoded = subprocess.run(["JxrDecApp", "-i", path, "-o", os.path.join(work, "try.bmp")],
                                 capture_output=True, timeout=20)
        if decoded.returncode != 0:
            name = "byte%05d.jxr" % at
            os.replace(path, os.path.join(folder, name))
            chosen.append((name, decoded.returncode))
    print("mutants (JxrDecApp's status, negative for a signal): %s" % chosen)
    return [name for name, _ in chosen]


def journey():
    require_tools("JxrEncApp", "JxrDecApp")
    icon = Image.open(MISSING_ICON).convert("RGBA")
    with Session(accessibility=True) as s:
        folder = os.path.join(s.work, "damagedjxr")
        os.makedirs(folder)
        damaged = damaged_jxr(folder, s.work)
        good = 3
        for i in range(good):
            picture = Image.new("RGB", (320, 240), (20 + i * 9, 90, 160))
            picture.paste((250, 250, 0), (0, 0, 60, 45))  # a marked corner
            picture.save(os.path.join(folder, "good%02d.png" % i))

        app = s.launch("-browser", folder)

        def browser_window():
            if app.poll() is not None:
                raise StateCannotCome("the program ended before its browser opened (status %s)" % app.returncode)
            return s.windows("^damagedjxr$")
        browser = wait_until(browser_window, 60, "the browser window")[0]
        shots = os.path.join(s.dir, "shots")
        os.makedirs(shots)

        # The good cells show their marked corners, and while the previews are made (and
        # a few seconds after) the browser is the program's only window and it lives.
        deadline = time.monotonic() + 60
        quiet_until = None
        while quiet_until is None or time.monotonic() < quiet_until:
            assert app.poll() is None, "the program ended while browsing (status %s)" % app.returncode
            others = [w for w in s.app_windows() if w != browser]
            assert not others, "a window opened beside the browser: %s" % [s.title(w) for w in others]
            if quiet_until is None:
                path = s.screenshot(os.path.join(shots, "screen.png"))
                x, y, w, h = s.geometry(browser)
                view = Image.open(path).convert("RGB").crop((x, y, x + w, y + h))
                if yellow_marks(view) > good * 200:
                    quiet_until = time.monotonic() + 3
            assert time.monotonic() < deadline, "the good pictures' thumbnails were not drawn"
            time.sleep(0.2)

        cells = {}
        for item in s.controls(browser, role="list item"):
            if item.get_name() in damaged and is_showing(item) and extents(item)[2] > 0:
                cells.setdefault(item.get_name(), extents(item))
        assert sorted(cells) == sorted(damaged), "cells of the damaged files: %s" % sorted(cells)

        def differences():
            view = Image.open(s.screenshot(os.path.join(shots, "cells.png"))).convert("RGB")
            return tuple(round(icon_difference(view.crop((x, y, x + w, y + w)), icon))
                         for x, y, w, _ in (cells[n] for n in damaged))

        def told(found):
            return ", ".join("%s %d" % (n, d) for n, d in zip(damaged, found) if d > 12) + \
                " (mean difference from the broken-picture icon, 12 at most allowed)"
        wait_progress(differences, lambda found: max(found) <= 12, 30,
                      "the broken-picture icon in every damaged file's cell", stall=6, interval=0.5, shown=told)
        assert app.poll() is None, "the program ended (status %s)" % app.returncode

        s.key(browser, "ctrl+q")
        assert s.wait_exit(app, 60) == 0


if __name__ == "__main__":
    main(journey)
