"""A photo adjusted in the composer comes out of the convert window as the composer
exports it. The photo (1,500 x 1,000) carries the composer's stored crop of its middle
three quarters turned by 3 degrees, not yet applied (its XMP, embedded with ExifTool).
Opened in the composer from the browser, Export… with the dialog's own settings writes a
PNG into a folder chosen in its panel; then the browser's Convert and Modify converts the
photo to PNG. Pillow reads both: the converted picture is 1,125 x 750, the exported one's
size, and no sample differs by more than one level."""

import os

import numpy as np
from PIL import Image

from adjustments_composer_export_journey import choose_in_combo, menu_by_keys, open_export_dialog, shown_windows
from adjustments_composer_journey import open_in_composer
from convert_run_journey import choose_folder, converted, open_convert_window, start_run
from journey import Session, fill_folder_panel, idle_before, is_enabled, main, quiet_since, require_tools, wait_until

SIZE, CROPPED = (1500, 1000), (1125, 750)

PACKET = """<?xpacket begin="" id="W5M0MpCehiHzreSzNTczkc9d"?>
<x:xmpmeta xmlns:x="adobe:ns:meta/"><rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">
<rdf:Description rdf:about="" xmlns:od="http://ns.ordalith.org/xmp/od/1.0/"
 od:UnappliedEffects="True" od:HasCrop="True" od:RelativeCropValues="True" od:CropTop="0.125000"
 od:CropLeft="0.125000" od:CropBottom="0.875000" od:CropRight="0.875000" od:CropAngle="3.000000">
<od:EffectsOrder><rdf:Seq><rdf:li>9</rdf:li></rdf:Seq></od:EffectsOrder>
</rdf:Description></rdf:RDF></x:xmpmeta><?xpacket end="w"?>"""


def pngs(folder):
    return sorted(n for n in converted(folder) if n.endswith(".png"))


def composer_against_convert(packet_text, cropped, tolerance):
    """The photo with packet_text as its XMP, exported from the composer and converted by
    the browser's Convert and Modify: both PNGs are cropped in size and no sample of the
    two differs by more than tolerance levels."""
    require_tools("exiftool")
    with Session(accessibility=True) as s:
        pictures = os.path.join(s.home, "Pictures")
        folder, exported, out = (os.path.join(pictures, n) for n in ("photos", "exported", "out"))
        for f in (folder, exported, out):
            os.makedirs(f)
        w, h = SIZE
        yy, xx = np.mgrid[0:h, 0:w]
        # Gradients and stripes, so that a crop or a turn off by a pixel shows; the yellow
        # mark bottom left (the top of an adjusted photo's thumbnail is darkened) lets the
        # browser's thumbnail be found.
        picture = np.stack([xx * 200 // (w - 1), yy * 180 // (h - 1), (xx // 25 % 2) * 120 + 40], axis=2)
        picture = picture.astype(np.uint8)
        picture[h - h // 20:, 0:w // 20] = (250, 250, 0)
        photo = os.path.join(folder, "A00.jpg")
        Image.fromarray(picture, "RGB").save(photo, quality=92)
        packet = os.path.join(s.work, "crop.xmp")
        with open(packet, "w") as f:
            f.write(packet_text)
        s.run(["exiftool", "-q", "-overwrite_original", "-XMP<=" + packet, photo])

        s.launch("-browser", folder)
        browser = s.wait_window("^photos$")
        shots = os.path.join(s.dir, "shots")
        os.makedirs(shots)
        composer = open_in_composer(s, browser, shots, count=1)

        # Export… with the dialog's own settings (no preset): PNG into the chosen folder.
        dialog = open_export_dialog(s, composer)
        choose_in_combo(s, dialog, s.wait_control(dialog, name="Select Later", role="combo box"), "Up")
        folder_popup = wait_until(lambda: (lambda c: c if c is not None and is_enabled(c) else None)(
            s.control(dialog, name="photos", role="combo box")), 30, "the folder pop-up enabled")
        choose_in_combo(s, dialog, folder_popup, "Home")  # "Choose…" heads the list
        panel = s.wait_window("Select a Folder: Export", timeout=30)
        fill_folder_panel(s, panel, "Select a Folder: Export", exported)
        # The format menu lists the formats sorted by name; the bus does not list a menu's
        # items, so PNG's place is searched by halves: each pass takes the item that many
        # Downs from the top and reads the name the button then shows.
        button = s.wait_control(dialog, name="JPEG|JPEG 2000", role="push button")
        low, high = 1, 80
        while button.get_name() != "PNG" and low <= high:
            downs = (low + high) // 2
            before = shown_windows(s)
            menu_by_keys(s, dialog, button, *(["Down"] * downs))
            wait_until(lambda: not (shown_windows(s) - before), 10, "the format pop-up to close", interval=0.1)
            since = []
            names = []
            wait_until(lambda: quiet_since(since, names.append(button.get_name()) or len(set(names[-3:])) == 1),
                       10, "the format button to settle", interval=0.1)
            if button.get_name() == "PNG":
                break
            if button.get_name() < "PNG":
                low = downs + 1
            else:
                high = downs - 1
        assert s.control(dialog, name="PNG", role="push button") is not None, "PNG was not chosen"
        s.press(s.wait_control(dialog, name="OK", role="push button"))
        idle = idle_before(s, lambda: pngs(exported), "the exported PNG")
        wait_until(lambda: pngs(exported) == ["A00.png"], 120, "the exported PNG", interval=0.3,
                   doomed=lambda: "the export wrote %r" % pngs(exported) if pngs(exported) not in ([], ["A00.png"])
                   else idle())

        # The browser's Convert and Modify, to PNG. The composer, which lies over the
        # browser's menu bar and stays above the window it came from, is put aside first.
        s.run(["xdotool", "windowminimize", "--sync", str(composer)])
        s.activate(browser)
        open_convert_window(s, browser)
        choose_folder(s, browser, "From\u2026", folder)
        choose_folder(s, browser, "To\u2026", out)
        s.choose_clicked(s.wait_control(browser, name="JPEG", role="combo box"), "PNG")
        start_run(s, browser, lambda: converted(out))
        wait_until(lambda: pngs(out) == ["A00.png"] and not s.windows("^Progress$"), 120, "the converted PNG",
                   doomed=idle_before(s, lambda: pngs(out) == ["A00.png"] and not s.windows("^Progress$"),
                                      "the converted PNG"))

        def samples(path):
            with Image.open(path) as im:
                im.load()
                return im.size, np.asarray(im.convert("RGB"), dtype=np.int16)
        export_size, export_px = samples(os.path.join(exported, "A00.png"))
        convert_size, convert_px = samples(os.path.join(out, "A00.png"))
        assert export_size == cropped, "the export is %s" % (export_size,)
        assert convert_size == cropped, "the converted picture is %s" % (convert_size,)
        worst = int(np.abs(export_px - convert_px).max())
        assert worst <= tolerance, "samples differ by up to %d levels" % worst
        return export_px


def journey():
    composer_against_convert(PACKET, CROPPED, 1)


if __name__ == "__main__":
    main(journey)
