"""Preferences of many sections changed through the real Preferences window, each reached
by the window's search (its title typed, the first hit taken), each switch turned away
from its factory state: OK stores them all (plistutil reads the preferences file); after
a quit and a relaunch each section shows its switch as it was left; a switch turned and
Cancel pressed leaves the preferences file byte for byte as it was; and a Save As, with
"Keep the original file's dates" on, dates the copy as its original (os.stat), and with
the JPEG pane's unitless densities no longer taken as dots per inch, a JPEG whose JFIF
header gives 300 without a unit is saved at 72 dpi (Pillow reads the copy's pHYs, which
72 dpi leaves out); with "Keep the dates of the source" on, a convert-and-modify run from
the browser dates its outputs as their sources, and with "Convert into one flat folder" on
it writes a subfolder's picture beside the others, making no folder, and with "Photoshop
layers as separate files" on a Photoshop file of three layers gives three outputs, each its
layer as ImageMagick reads it (numpy); with "Print the file
name" off, the page printed to a PDF (pdftotext) carries its page number and no file name;
with "Remove the transparency" on, a palette PNG's transparent index is gone from its copy
(Pillow); with "Display the alpha channel" off, a PNG's transparent half is drawn opaque
(Pillow on a screenshot); with "Write a resource fork" on, the Save As writes the copy's freedesktop
thumbnails; with "Metric lengths" on, the Print pane's margins show in centimetres; with "Show pixel
bounds" on, the photo zoomed in shows a line between each two pixels (Pillow on a
screenshot); with
"Open animations without delays as one still picture" on, a JIF of three frames
without delays opens as one picture (Pillow reads the copy); with "Flip images vertically"
on, a BLP texture of Pillow's opens upside down; with "Ask for the options with every file"
off and "Conversion to RGB:" BT.709, a YUV frame of a known length opens without a
question, its colours BT.709's (numpy); with "Obey the file's scaling" on, a plot scaled
by SC and IP opens at the size they give (Pillow reads the copy's size); with "Read the
embedded image data only" on, a DOS EPS file opens as its TIFF preview; with "Draw charts
in these colours" off, a Lotus PIC chart's red square is drawn black; with "Open with
16 bits per channel" off, a 12-bit DICOM picture (pydicom) opens as 8 bits, asking for its
window (Pillow reads the copy's mode)."""

import hashlib
import io
import os
import re
import shutil
import struct
import subprocess
import time
import urllib.parse

from convert_run_journey import converted, make_pictures, open_convert_between, start_run
from dicom_window_journey import make_dicom
from journey import (Session, extents, full_size, is_checked, labelled, main, open_through_file_menu,
                     print_to_file, quiet_since, replace_text, require_tools, save_as, sha256, stored_preferences, text,
                     type_into, wait_progress, wait_until)

# Section, the switch's title, its factory state, the preferences file's key.
SWITCHES = [
    ("Open > Corrections", "Remove the transparency", False, "ODShouldRemoveTransparency"),
    ("Convert > General", "Convert into one flat folder", False, "ODConvertAndModifyConvertFlat"),
    ("Convert > File", "Keep the dates of the source", False, "ODConvertAndModifyKeepDate"),
    ("Print > General", "Print the file name", True, "ODPrintHeaderUseFileName"),
    ("Save > Resource Fork", "Write a resource fork", False, "ODSaveOptionAddResourceFork"),
    ("General > Miscellaneous", "Metric lengths (centimetres)", False, "ODUseMetricUnits"),
    ("General > Capture", "Check for a connected camera", True, "ODCheckForConnectedCamera"),
    ("General > Display > Windows", "Centre dot in the detail view", True, "ODShowCenterDotInDetail"),
    ("General > Display > Content", "Display the alpha channel", True, "ODDisplayWithAlpha"),
    ("General > Clipboard", "Add the colour profile", False, "ODSaveOptionPICTAddColorProfile"),
    ("Open > Metadata", "IPTC of the resource fork wins", False, "iptc resource overwrite"),
    ("Convert > Formats", "Photoshop layers as separate files", False, "open psd separate layers"),
    ("Save > General", "Keep the original file's dates", False, "ODShouldSaveWithOriginalDate"),
    ("General > Map", "Show my location on maps", False, "ODMapShowLocation"),
    ("General > Edit", "Show pixel bounds", False, "display show image grid"),
    ("General > Selection", "Drag into the top left corner", False, "edit drag into top left"),
    ("General > Memory", "Warn when the undo disk is full", True, "undo disk full warning"),
    ("General > Update", "Check for updates automatically", True, "ODUpdateAutomaticallyChecks"),
    ("Open > Formats > BLP", "Flip images vertically", False, "open blp mirror"),
    ("Open > Formats > DICOM", "Open with 16 bits per channel", True, "ODDicomImport16BitPerChannel"),
    ("Open > Formats > EPS", "Read the embedded image data only", False, "ODEPSImportWithoutHelper"),
    ("Open > Formats > GIF", "Open animations without delays as one still picture", False,
     "open gif check for gifisagif"),
    ("Open > Formats > HPGL", "Obey the file's scaling (SC and IP)", False, "ODOpenFormatsHPGLSupportSCIP"),
    ("Open > Formats > JPEG", "Densities without a unit above 72 are dots per inch", True, "open jpeg unknown unit"),
    ("Open > Formats > Lotus PIC", "Draw charts in these colours", True, "open lotus color support"),
    ("Open > Formats > YUV", "Ask for the options with every file", True, "open yuv ask"),
]
OLD = 978307200  # 2001-01-01, the original's date


def make_layered_psd(path, layer_path):
    """A Photoshop file of three whole-canvas layers of different colours and blocks
    (ImageMagick writes it), above a merged picture of none of them; answers ImageMagick's
    own reading of each layer as numpy arrays."""
    import numpy as np
    from PIL import Image
    args = ["convert", "-size", "64x48", "xc:rgb(90,60,30)"]
    for i in range(3):
        im = Image.new("RGB", (64, 48), (40 + 80 * i, 200 - 70 * i, 30 + 60 * i))
        im.paste((250, 250 - 100 * i, 20), (i * 16, i * 12, i * 16 + 24, i * 12 + 18))
        im.save(layer_path % i)
        args += ["(", layer_path % i, "-set", "label", "L%d" % i, ")"]
    # (8-bit samples: the layers of deeper files are not read one by one.)
    subprocess.run(args + ["-type", "TrueColor", "-depth", "8", path], check=True, timeout=60)
    layers = []
    for i in range(3):
        ref = subprocess.run(["convert", "%s[%d]" % (path, i + 1), "png:-"], capture_output=True, check=True,
                             timeout=60).stdout
        layers.append(np.asarray(Image.open(io.BytesIO(ref)).convert("RGB")).astype(int))
    return layers


def check_layer_outputs(paths, layers):
    """Each output (in name order) is its layer: within 4 levels on average and 60 at
    worst (the destination may be JPEG), and nearer to it than to either other layer."""
    import numpy as np
    from PIL import Image
    for n, path in enumerate(paths):
        with Image.open(path) as im:
            got = np.asarray(im.convert("RGB")).astype(int)
        assert got.shape == layers[n].shape, "%s is %s, not its layer's %s" % (path, got.shape, layers[n].shape)
        off = [float(np.abs(got - layer).mean()) for layer in layers]
        worst = int(np.abs(got - layers[n]).max())
        assert off[n] < 4 and worst < 60 and off[n] == min(off), "%s is not layer %d: mean differences %s to " \
            "the layers, %d at worst" % (os.path.basename(path), n, ["%.1f" % d for d in off], worst)
PAGES = "^(General|Browser|Open|Save|Convert|Slide Show|Print|File Manager)$"


def yuv_to_rgb(luma, cb, cr, kr, kb):
    """The colour of a studio-range Y'CbCr sample by the matrix of the luma weights kr and
    kb (BT.601: 0.299, 0.114; BT.709: 0.2126, 0.0722), each channel rounded and held to
    0..255."""
    y, b, r = (luma - 16) * 255 / 219, (cb - 128) * 255 / 224, (cr - 128) * 255 / 224
    red, blue = y + 2 * (1 - kr) * r, y + 2 * (1 - kb) * b
    green = (y - kr * red - kb * blue) / (1 - kr - kb)
    return tuple(min(255, max(0, round(v))) for v in (red, green, blue))


def plist_path(s):
    return os.path.join(s.home, ".config", "Ordalith", "com.quenbright.ordalith9.plist")


def settle(s):
    """Waits until the preferences file has stayed the same for a while (the program
    writes its defaults a moment after they change)."""
    since, last = [], [None]

    def settled():
        digest = sha256(plist_path(s))
        same, last[0] = digest == last[0], digest
        return quiet_since(since, same)
    wait_until(settled, 20, "the preferences file to settle", interval=0.2)


def launch_over_plain_picture(s, size=(32, 24), colour=(90, 90, 90)):
    """The program started on a flat picture of its own, whose window the Preferences
    window is opened over; answers the program and the window."""
    from PIL import Image
    picture = os.path.join(s.work, "plain.png")
    Image.new("RGB", size, colour).save(picture)
    app = s.launch(picture)
    return app, s.wait_window(r"^plain\.png")


def open_preferences(s, win):
    s.key(win, "ctrl+comma")
    return s.wait_window(PAGES)


def find_switch(s, title):
    """Types the switch's title into the window's search and takes the first hit; answers
    the switch, shown."""
    search_for(s, title)
    return s.wait_control(PAGES, name=re.escape(title), role="check box")


def search_for(s, title):
    """Types the title into the window's search and takes the first hit, which shows the
    section holding the setting."""
    prefs = s.wait_window(PAGES)
    field = s.wait_control(prefs, name="Search", role="text")
    # A click where the pointer already is waits long for a motion that never comes: the
    # searches click the field at two places in turn.
    x, y, w, h = extents(field)
    search_for.turn = 1 - getattr(search_for, "turn", 0)
    replace_text(s, field, title, at=(x + w * (1 + search_for.turn) // 3, y + h // 2))
    s.key(None, "Down")
    s.key(None, "Return")


def find_setting(s, kind, label):
    """The control of a setting, its section shown through the window's search: a switch
    by its title, a field by its label (its accessible name), a menu by the label beside
    it (a menu is named by its current item)."""
    search_for(s, label.rstrip(":"))
    if kind == "switch":
        return s.wait_control(PAGES, name=re.escape(label), role="check box")
    if kind == "field":
        return s.wait_control(PAGES, name=re.escape(label), role="text")
    return labelled(s, PAGES, label, "combo box")


def shown_setting(kind, control):
    """What a setting's control shows: a switch's state, a field's text, a menu's item."""
    if kind == "switch":
        return is_checked(control)
    return text(control) if kind == "field" else control.get_name()


def change_setting(s, kind, control, value, keys=()):
    """Turns a switch, types value into a field (left with Tab; a unit the field shows
    after its number is not typed) or moves a menu with its keys to the item value; waits
    until the control shows value."""
    if kind == "switch":
        s.press(control)
    elif kind == "field":
        type_into(s, s.wait_window(PAGES), control, value.split(" ")[0])
    else:
        before = set(s.app_windows())
        s.press(control)
        wait_until(lambda: set(s.app_windows()) - before, 10, "the menu's list")
        s.key(None, *keys, "Return")
    wait_until(lambda: shown_setting(kind, control) == value, 10, "%r to show %r" % (control.get_name(), value))


def file_state(s):
    """The preferences file settled after the window was closed once (which notes its
    frame there): its digest and its keys, to compare with later."""
    wait_until(lambda: "NSWindow Frame ODPreferencesDialog" in stored_preferences(s), 30,
               "the preferences window's frame in the preferences file")
    settle(s)
    return sha256(plist_path(s)), stored_preferences(s)


def check_unchanged(s, state, what="Cancel"):
    """Fails, naming the keys that differ, unless the settled preferences file is byte for
    byte as it was in state."""
    settle(s)
    if sha256(plist_path(s)) != state[0]:
        kept, now = state[1], stored_preferences(s)
        changed = {k: (kept.get(k), now.get(k)) for k in set(kept) | set(now) if kept.get(k) != now.get(k)}
        raise AssertionError("%s changed the preferences file: %s" % (what, changed))


def quit_program(s, win, app):
    s.key(win, "ctrl+q")
    assert s.wait_exit(app) == 0, "the program did not end cleanly"


def turn_switches(s, switches, launch, title):
    """Each switch of the table turned away from its factory state in the Preferences
    window (opened over the window `title` that `launch` starts) and OK pressed; the
    preferences file checked to hold them after a quit, and each section checked to show
    its switch turned after a relaunch. Answers the relaunched program and its window,
    the Preferences window still open."""
    app = launch()
    win = s.wait_window(title)
    open_preferences(s, win)
    for section, switch_title, factory, _ in switches:
        switch = find_switch(s, switch_title)
        assert is_checked(switch) == factory, "%s: %r is not in its factory state" % (section, switch_title)
        s.press(switch)
        wait_until(lambda: is_checked(switch) != factory, 10, "%s: %r turned" % (section, switch_title))
    s.press(s.wait_control(PAGES, name="OK", role="push button"))
    s.wait_no_window(PAGES)

    def stored_all():
        stored = stored_preferences(s)
        return all(stored.get(key) in (not factory, int(not factory)) for _, _, factory, key in switches)
    wait_until(stored_all, 30, "every switch stored turned")
    quit_program(s, win, app)

    stored = stored_preferences(s)
    wrong = [(key, stored.get(key)) for _, _, factory, key in switches
             if stored.get(key) not in (not factory, int(not factory))]
    assert not wrong, "stored wrongly after the quit: %s" % wrong

    app = launch()
    win = s.wait_window(title)
    open_preferences(s, win)
    for section, switch_title, factory, _ in switches:
        switch = find_switch(s, switch_title)
        assert is_checked(switch) != factory, "%s: %r shows its factory state after the relaunch" % (
            section, switch_title)
    return app, win


def journey():
    from PIL import Image
    require_tools("pdftotext")
    with Session(accessibility=True) as s:
        picture = os.path.join(s.work, "plain.jpg")
        Image.new("RGB", (64, 48), (160, 90, 40)).save(picture, quality=95, dpi=(300, 300))
        # The JFIF header's density 300 left without its unit (0: only an aspect ratio).
        with open(picture, "r+b") as f:
            head = f.read(14)
            assert head[6:11] == b"JFIF\0" and head[13] == 1, head
            f.seek(13)
            f.write(b"\0")
        os.utime(picture, (OLD, OLD))
        app, win = turn_switches(s, SWITCHES, lambda: s.launch(picture), r"plain\.jpg")

        # Cancel with nothing changed notes the pane shown last; the window opens on it again.
        s.press(s.wait_control(PAGES, name="Cancel", role="push button"))
        s.wait_no_window(PAGES)

        # The last section's switch turned back, and Cancel: the file stays as it was.
        settle(s)
        before = sha256(plist_path(s))
        # A copy to compare with when the check fails.
        shutil.copy(plist_path(s), os.path.join(s.work, "before-cancel.plist"))
        open_preferences(s, win)
        section, title, factory, key = SWITCHES[-1]
        switch = s.wait_control(PAGES, name=re.escape(title), role="check box")
        s.press(switch)
        wait_until(lambda: is_checked(switch) == factory, 10, "%r turned back" % title)
        s.press(s.wait_control(PAGES, name="Cancel", role="push button"))
        s.wait_no_window(PAGES)
        settle(s)
        assert sha256(plist_path(s)) == before, "Cancel changed the preferences file"
        assert stored_preferences(s).get(key) == (not factory)

        open_preferences(s, win)
        # "Metric lengths (centimetres)", turned on above: the Print pane's margins, half
        # an inch from the factory, show in centimetres.
        margin = text(find_setting(s, "field", "Left margin:"))
        number = re.match(r"\s*([0-9.,]+)", margin)
        assert "cm" in margin and number and abs(float(number.group(1).replace(",", ".")) - 1.27) < 0.01, \
            "with \"Metric lengths\" on the left margin of half an inch shows %r, not 1.27 cm" % margin
        # The YUV section's matrix moved to BT.709 as well, for the frame opened below.
        matrix = find_setting(s, "menu", "Conversion to RGB:")
        change_setting(s, "menu", matrix, "ITU-R BT.709", ["Down"])
        s.press(s.wait_control(PAGES, name="OK", role="push button"))
        s.wait_no_window(PAGES)
        wait_until(lambda: stored_preferences(s).get("open yuv conversion") == 1, 30, "BT.709 stored")

        # What one of them governs: a Save As keeps the original file's dates.
        copy = save_as(s, win, "copy.png")
        # "Write a resource fork", turned on above: the copy's icon and preview go where
        # this desktop's file managers read them, the freedesktop thumbnails named by the
        # MD5 of its URI (hashlib), each naming the copy (Pillow reads Thumb::URI).
        uri = "file://" + urllib.parse.quote(os.path.abspath(copy))
        digest = hashlib.md5(uri.encode()).hexdigest()
        thumbnails = [os.path.join(s.home, ".cache", "thumbnails", size, digest + ".png")
                      for size in ("normal", "large")]
        try:
            wait_until(lambda: any(os.path.exists(t) for t in thumbnails), 10, "the copy's thumbnails")
        except TimeoutError:
            raise AssertionError("with \"Write a resource fork\" on the Save As wrote no thumbnail of the copy; the "
                                 "thumbnails hold %s" % [os.path.relpath(os.path.join(r, n), s.home) for r, _, names in
                                                         os.walk(os.path.join(s.home, ".cache", "thumbnails"))
                                                         for n in names]) from None
        for thumbnail in (t for t in thumbnails if os.path.exists(t)):
            with Image.open(thumbnail) as icon:
                assert icon.info.get("Thumb::URI") == uri, "the thumbnail %s names %r" % (
                    thumbnail, icon.info.get("Thumb::URI"))
        assert abs(os.stat(copy).st_mtime - OLD) < 2, "the copy is dated %s, not as its original" % time.ctime(
            os.stat(copy).st_mtime)
        # 72 dpi is PNG's own: the copy has no pHYs chunk then.
        with Image.open(copy) as saved:
            dpi = tuple(round(d) for d in saved.info.get("dpi", (72, 72)))
        assert dpi == (72, 72), "the unitless density read as %s dpi, not left at 72" % (dpi,)

        # "Print the file name", turned off above: the printed page (pdftotext) still
        # carries its page number in the header and footer, and no file name.
        s.menu(win, "File", "Print\u2026")
        printed = os.path.join(s.work, "printed.pdf")
        print_to_file(s, printed)
        words = subprocess.run(["pdftotext", "-layout", printed, "-"], capture_output=True, text=True,
                               check=True).stdout
        assert "Page 1" in words, "the printed page has no page number: %r" % words
        named = [n for n in ("plain.jpg", "copy.png", "plain", "copy") if n in words]
        assert not named, "with \"Print the file name\" off the printed page still names %s: %r" % (named, words)

        # "Show pixel bounds" (General > Edit), turned on above: zoomed in to 4 times and
        # more, the photo of one colour shows a line between each two pixels, so that no
        # run of its colour along a row of the screen (a screenshot by Pillow) is longer
        # than a zoomed pixel, where without the switch a row runs across the photo.
        for _ in range(5):
            s.menu(win, "View", "Zoom In")
        fill = (160, 90, 40)
        found = []

        def bounds():
            with Image.open(s.screenshot(os.path.join(s.work, "zoomed.png"), win)) as grab:
                rgb = grab.convert("RGB")
                px, (w, h) = rgb.load(), rgb.size
            longest, total = 0, 0
            for y in range(h):
                run = 0
                for x in range(w):
                    run = run + 1 if all(abs(a - b) <= 12 for a, b in zip(px[x, y], fill)) else 0
                    total += run > 0
                    longest = max(longest, run)
            found[:] = [total, longest]
            return total > 2000 and longest <= 16
        try:
            wait_until(bounds, 20, "the pixel bounds drawn")
        except TimeoutError:
            raise AssertionError("with \"Show pixel bounds\" on the zoomed photo shows %d pixels of its colour, "
                                 "in runs of up to %d along a row" % tuple(found)) from None

        # "Centre dot in the detail view" (General > Display > Windows), turned off above:
        # the Detail palette over the photo of one colour shows that colour alone, without
        # the marker's black and white frame and bars at its middle (Pillow on a screenshot).
        s.menu(win, "Window", "Detail")
        s.wait_window("^Detail$")
        s.activate(win)
        wx, wy, ww, wh = s.geometry(win)
        for dx in (0, 1):
            s.run(["xdotool", "mousemove", "--sync", str(wx + ww // 2 + dx), str(wy + wh // 2)])
        vx, vy, vw, vh = extents(s.wait_control("^Detail$", name="detailView"))
        marks = []

        def detail_plain():
            with Image.open(s.screenshot(os.path.join(s.work, "detail.png"))) as grab:
                view = grab.convert("RGB").crop((vx, vy, vx + vw, vy + vh))
            colours = view.getcolors(1 << 16) or []
            near = sum(n for n, c in colours if all(abs(a - b) <= 12 for a, b in zip(c, fill)))
            # The marker is drawn in pure black and white (the palette's own grey is neither).
            marks[:] = [sum(n for n, c in colours if max(c) <= 8 or min(c) >= 248)]
            return near > 2000 and marks[0] == 0
        try:
            wait_until(detail_plain, 20, "the detail view drawn without its centre dot")
        except TimeoutError:
            raise AssertionError("with \"Centre dot in the detail view\" off the Detail palette over the photo of "
                                 "one colour shows %s black or white pixels" % (marks or ["no"])[0]) from None
        s.menu(win, "Window", "Detail")
        s.wait_no_window("^Detail$")

        # "Remove the transparency", turned on above: a palette PNG whose transparent index
        # marks its left half (Pillow's, a tRNS chunk) opens opaque, and so is its copy.
        marked = os.path.join(s.work, "halves.png")
        halves = Image.new("P", (40, 20), 1)
        halves.putpalette([250, 250, 250, 30, 90, 200] + [0] * 762)
        halves.paste(0, (0, 0, 20, 20))
        halves.save(marked, transparency=0)
        with Image.open(marked) as made:
            assert made.convert("RGBA").getextrema()[3][0] == 0, "the PNG made has no transparent pixel"
        other = open_through_file_menu(s, win, marked, r"halves\.png")
        opaque = save_as(s, other, "opaque.png")
        with Image.open(opaque) as saved:
            alpha = saved.convert("RGBA").getextrema()[3]
            colours = sorted(c for _, c in saved.convert("RGB").getcolors())
        assert alpha[0] == 255, "with \"Remove the transparency\" on the copy keeps transparent pixels " \
            "(alpha from %d to %d)" % alpha
        assert colours == [(30, 90, 200), (250, 250, 250)], "the copy's colours are %s" % colours

        # "Display the alpha channel" (General > Display > Content), turned off above: a PNG
        # whose left half is red made wholly transparent and whose right half is opaque
        # blue shows its left half as its colour (or as black where the program keeps the
        # colour premultiplied), not as what transparency shows (Pillow on a screenshot).
        glass = os.path.join(s.work, "glass.png")
        pane = Image.new("RGBA", (200, 100), (30, 90, 200, 255))
        pane.paste((200, 30, 30, 0), (0, 0, 100, 100))
        pane.save(glass)
        shown = open_through_file_menu(s, win, glass, r"glass\.png")
        seen = []

        def drawn_opaque():
            with Image.open(s.screenshot(os.path.join(s.work, "glass-shown.png"), shown)) as grab:
                rgb = grab.convert("RGB")
            blue = [(x, y) for x in range(0, rgb.width, 2) for y in range(0, rgb.height, 2)
                    if all(abs(a - b) <= 8 for a, b in zip(rgb.getpixel((x, y)), (30, 90, 200)))]
            if len(blue) < 1000:
                return False
            left, top = min(x for x, _ in blue), min(y for _, y in blue)
            right, bottom = max(x for x, _ in blue), max(y for _, y in blue)
            half = rgb.crop((max(0, 2 * left - right - 1), top, left - 1, bottom)).getcolors(1 << 16)
            count, colour = max(half)
            seen[:] = [colour, count / sum(n for n, _ in half)]
            return seen[1] > 0.95 and any(all(abs(a - b) <= 8 for a, b in zip(colour, c))
                                          for c in ((200, 30, 30), (0, 0, 0)))
        try:
            wait_until(drawn_opaque, 20, "the transparent half drawn opaque")
        except TimeoutError:
            raise AssertionError("with \"Display the alpha channel\" off the transparent half of the PNG shows %s" %
                                 ("%s over %.0f %% of it" % (seen[0], 100 * seen[1]) if seen else "no picture")) \
                from None

        # "Open animations without delays as one still picture", turned on above: a JIF (a
        # GIF under the signature "JIF99a") of three frames without delays, Pillow's, opens
        # as one picture, its frames laid over each other in order (each covers the whole:
        # the last shows), and its PNG copy is that one frame (Pillow).
        film = os.path.join(s.work, "nodelay.gif")
        frames = [Image.new("RGB", (30, 20), colour) for colour in ((200, 30, 30), (30, 200, 30), (30, 30, 200))]
        # A disposal method makes Pillow write each frame's control block, with its delay 0.
        frames[0].save(film, save_all=True, append_images=frames[1:], duration=0, disposal=1, loop=0)
        with Image.open(film) as made:
            assert made.n_frames == 3 and not made.info.get("duration"), "the GIF made: %d frames, delay %r" % (
                made.n_frames, made.info.get("duration"))
        with open(film, "r+b") as f:
            assert f.read(6) == b"GIF89a"
            f.seek(0)
            f.write(b"JIF99a")
        still = open_through_file_menu(s, win, film, r"nodelay\.gif")
        try:
            copy = save_as(s, still, "still.png")
        except AssertionError as e:
            # A film's PNG save asks whether to save only the current frame.
            raise AssertionError("the JIF without delays opened as a film, not one still picture: %s" % e) from None
        with Image.open(copy) as saved:
            frame_count = getattr(saved, "n_frames", 1)
            first = saved.convert("RGB").getpixel((15, 10))
        assert frame_count == 1, "the JIF without delays opened as %d frames" % frame_count
        assert all(abs(a - b) < 24 for a, b in zip(first, (30, 30, 200))), \
            "the still picture shows %s, not the last frame's blue" % (first,)

        # "Flip images vertically" (Open > Formats > BLP), turned on above: a BLP2 texture
        # of Pillow's, red over its top quarter and blue below, opens blue over red.
        texture = os.path.join(s.work, "texture.blp")
        bands = Image.new("P", (32, 16), 1)
        bands.putpalette([220, 30, 30, 30, 30, 220] + [0] * 762)
        bands.paste(0, (0, 0, 32, 4))
        bands.save(texture)
        with Image.open(texture) as made:
            assert made.format == "BLP" and made.convert("RGB").getpixel((5, 1))[0] > 200, "the BLP made"
        flipped = save_as(s, open_through_file_menu(s, win, texture, r"texture\.blp"), "texture.png")
        with Image.open(flipped) as saved:
            rows = [saved.convert("RGB").getpixel((16, y)) for y in (1, 14)]
        assert rows[0][2] > 200 and rows[1][0] > 200, "with \"Flip images vertically\" on the BLP's top row " \
            "shows %s and its bottom row %s (made red over blue)" % tuple(rows)

        # "Ask for the options with every file" (Open > Formats > YUV), turned off above (and
        # left so by the Cancel): a YUYV frame of 640 x 480 (its length names its size)
        # opens without a question, in the colours of the BT.709 matrix chosen above.
        frame = os.path.join(s.work, "frame.yuvs")
        luma, cb, cr = 120, 90, 200
        with open(frame, "wb") as f:
            f.write(bytes([luma, cb, luma, cr]) * (640 * 480 // 2))
        try:
            video = open_through_file_menu(s, win, frame, r"frame\.yuvs", timeout=30)
        except AssertionError as e:
            raise AssertionError("the YUV frame of a known length did not open without a question (%s are open): "
                                 "%s" % (s.app_windows(), e)) from None
        with Image.open(save_as(s, video, "frame.png")) as saved:
            found = saved.convert("RGB").getpixel((320, 240))
            assert saved.size == (640, 480), "the YUV frame opened %d x %d" % saved.size
        expected = yuv_to_rgb(luma, cb, cr, 0.2126, 0.0722)
        assert all(abs(a - b) <= 2 for a, b in zip(found, expected)), \
            "the YUV frame shows %s, not BT.709's %s (BT.601's is %s)" % (found, expected,
                                                                          yuv_to_rgb(luma, cb, cr, 0.299, 0.114))

        # "Obey the file's scaling (SC and IP)" (Open > Formats > HPGL), turned on above: a
        # plot whose square of 100 user units SC and IP lay onto 2,000 plotter units (of
        # 1/1,016 inch) opens about 590 pixels across at the factory 300 dpi, where its
        # units taken as plotter units would give some 30.
        plot = os.path.join(s.work, "square.hpgl")
        with open(plot, "w") as f:
            f.write("IN;IP0,0,2000,2000;SC0,100,0,100;SP1;PU0,0;PD100,0,100,100,0,100,0,0;PU;\n")
        with Image.open(save_as(s, open_through_file_menu(s, win, plot, r"square\.hpgl"), "square.png")) as saved:
            side = saved.size
        expected = 2000 / 1016 * 300
        assert all(abs(n - expected) < 40 for n in side), "with \"Obey the file's scaling\" on the plot opened " \
            "%d x %d, not about %d pixels square" % (side + (expected,))

        # "Read the embedded image data only" (Open > Formats > EPS), turned on above: a DOS
        # EPS file whose PostScript fills 100 x 100 points with red and whose TIFF preview
        # (Pillow's) is 24 x 12 pixels of blue opens as that preview, Ghostscript not asked.
        preview = io.BytesIO()
        Image.new("RGB", (24, 12), (30, 60, 210)).save(preview, "TIFF")
        script = (b"%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 100 100\n"
                  b"1 0 0 setrgbcolor 0 0 100 100 rectfill\nshowpage\n%%EOF\n")
        head = 30
        eps = os.path.join(s.work, "boxed.eps")
        with open(eps, "wb") as f:
            f.write(b"\xc5\xd0\xd3\xc6" + struct.pack("<6I", head, len(script), 0, 0, head + len(script),
                                                      len(preview.getvalue())) + b"\xff\xff")
            f.write(script + preview.getvalue())
        with Image.open(save_as(s, open_through_file_menu(s, win, eps, r"boxed\.eps"), "boxed.png")) as saved:
            shape, middle = saved.size, saved.convert("RGB").getpixel((saved.width // 2, saved.height // 2))
        assert shape == (24, 12) and middle[2] > 180 and middle[0] < 80, "with \"Read the embedded image data " \
            "only\" on the EPS opened %d x %d showing %s, not its 24 x 12 blue preview" % (shape + (middle,))

        # "Draw charts in these colours" (Open > Formats > Lotus PIC), turned off above: a
        # chart whose square is filled after choosing colour 4 (red from the factory)
        # is drawn black on its white page.
        chart = os.path.join(s.work, "chart.pic")
        with open(chart, "wb") as f:
            f.write(bytes([0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x08, 0x00, 0x44, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x7F,
                           0x09, 0x06]))
            f.write(bytes([0xB4, 0x30, 3]) + struct.pack(">8h", 1000, 1000, 2000, 1000, 2000, 2000, 1000, 2000))
            f.write(bytes([0x60]))
        with Image.open(save_as(s, open_through_file_menu(s, win, chart, r"chart\.pic"), "chart.png")) as saved:
            # File points count from the bottom left of the 3,200 x 2,311 page.
            inside, page = (saved.convert("RGB").getpixel(xy) for xy in ((1500, 2310 - 1500), (100, 100)))
        assert page == (255, 255, 255) and inside == (0, 0, 0), "with \"Draw charts in these colours\" off the " \
            "chart's square shows %s on a page of %s, not black on white" % (inside, page)

        # "Open with 16 bits per channel" (Open > Formats > DICOM), turned off above: a
        # 12-bit picture opens as 8 bits, asking for the window its 12 bits show through.
        scan = os.path.join(s.work, "scan.dcm")
        import numpy as np
        make_dicom(scan, np.arange(48 * 32).reshape(32, 48) % 4000)
        window = open_through_file_menu(s, win, scan, "^(DICOM Window|scan\\.dcm.*)$")
        assert s.title(window) == "DICOM Window", "with \"Open with 16 bits per channel\" off the 12-bit DICOM " \
            "opened without asking for its window, as %r" % s.title(window)
        s.press(s.wait_control(window, name="^OK$", role="push button"))
        s.wait_no_window("^DICOM Window$")
        with Image.open(save_as(s, s.wait_window(r"^scan\.dcm"), "scan.png")) as saved:
            mode, extrema = saved.mode, saved.convert("I").getextrema()
        assert mode == "L", "with \"Open with 16 bits per channel\" off the DICOM's copy is %s, not 8 bits of " \
            "grey" % mode
        assert extrema[1] - extrema[0] > 100, "the DICOM's copy holds only the greys %s" % (extrema,)
        quit_program(s, win, app)

        # And "Keep the dates of the source": a convert-and-modify run of camera-size
        # photos dates each output as its source.
        pictures = os.path.join(s.home, "Pictures")
        src, out = os.path.join(pictures, "src"), os.path.join(pictures, "out")
        make_pictures(src, 3, (4000, 3000) if full_size() else (400, 300))
        # One more in a subfolder: "Convert into one flat folder" (turned on above) puts
        # its output beside the others, where the run would otherwise mirror the folder.
        os.makedirs(os.path.join(src, "sub"))
        shutil.copyfile(os.path.join(src, "img_000.jpg"), os.path.join(src, "sub", "deeper.jpg"))
        # And a Photoshop file of three layers: with "Photoshop layers as separate files"
        # (turned on above) each layer is an output of its own.
        layers = make_layered_psd(os.path.join(src, "layers.psd"), os.path.join(s.work, "layer%d.png"))
        for name in ("img_000.jpg", "img_001.jpg", "img_002.jpg", os.path.join("sub", "deeper.jpg"), "layers.psd"):
            os.utime(os.path.join(src, name), (OLD, OLD))
        os.makedirs(out)
        browser = open_convert_between(s, src, out)
        app = s.apps[-1]
        # The save's own switch for dates (which a run's writes obey too) turned off
        # first, so that only the run's setting can date the outputs.
        open_preferences(s, browser)
        switch = find_switch(s, "Keep the original file's dates")
        s.press(switch)
        wait_until(lambda: not is_checked(switch), 10, "the save's dates switch turned off")
        s.press(s.wait_control(PAGES, name="OK", role="push button"))
        s.wait_no_window(PAGES)
        wait_until(lambda: stored_preferences(s).get("ODShouldSaveWithOriginalDate") is False, 30,
                   "the save's dates switch stored off")
        start_run(s, browser, lambda: converted(out))

        def dates():
            return {n: os.stat(os.path.join(out, n)).st_mtime for n in converted(out)
                    if os.path.isfile(os.path.join(out, n))}
        def folders():
            return [os.path.relpath(os.path.join(r, n), out) for r, names, _ in os.walk(out) for n in names]

        def made_folders(found):
            made = folders()
            return made and "with \"Convert into one flat folder\" on the run made the folders %s" % made

        def shown(found):
            return "outputs dated %s; the destination holds %s" % (
                {n: time.ctime(d) for n, d in found}, [os.path.relpath(os.path.join(r, n), out)
                                                       for r, _, names in os.walk(out) for n in names])
        wait_progress(lambda: tuple(sorted(dates().items())),
                      lambda found: len(found) == 7 and all(abs(d - OLD) < 2 for _, d in found), 120,
                      "the seven outputs in the destination itself, dated as their sources", doomed=made_folders,
                      stall=30, interval=0.5, shown=shown)
        from_layers = sorted(n for n in converted(out) if n.startswith("layers"))
        assert len(from_layers) == 3, "with \"Photoshop layers as separate files\" on the layered file gave %s, " \
            "not one output per layer" % from_layers
        check_layer_outputs([os.path.join(out, n) for n in from_layers], layers)
        quit_program(s, browser, app)
        print("%d sections' switches stored, shown after a relaunch; Cancel left the file as it was" % len(SWITCHES))


if __name__ == "__main__":
    main(journey)
