"""Save As saves what was typed: each writer's extension typed into the name field (in one
go, as a user types) chooses that writer, the name stays as typed, and the file written is
that format by independent readers (file(1), Pillow)."""

import os
import re
import subprocess

from journey import Session, full_size, main, require_tools, save_as, wait_until

# extension typed -> what file(1) says of the file written (a regular expression)
WRITERS = [
    ("tif", r"TIFF image data"), ("tiff", r"TIFF image data"), ("gif", r"GIF image data"),
    ("bmp", r"PC bitmap"), ("tga", r"Targa image data"), ("jpg", r"JPEG image data"),
    ("jpeg", r"JPEG image data"), ("psd", r"Adobe Photoshop Image"), ("png", r"PNG image data"),
    ("cur", r"MS Windows cursor"), ("ico", r"MS Windows icon"), ("bpg", r"BPG"),
    ("webp", r"Web/P image"), ("pcx", r"PCX"), ("pbm", r"Netpbm image data.*bitmap"),
    ("pgm", r"Netpbm image data.*greymap"), ("ppm", r"Netpbm image data.*pixmap"),
    ("jp2", r"JPEG 2000"), ("pdf", r"PDF document"), ("fits", r"FITS image data"),
    ("fit", r"FITS image data"), ("icns", r"Mac OS X icon"), ("iff", r"IFF data, ILBM"),
    ("mpo", r"JPEG image data"), ("jps", r"JPEG image data"), ("wmf", r"Windows metafile"),
    ("plt", r"HP-GL|HPGL|ASCII text"),
]
# The sanitizer build types a few, among them those whose first letters are another
# format's extension (".c" of ".cur", ".b" of ".bpg").
SMALL = {"cur", "bpg", "webp", "jpeg", "tif", "plt"}


def journey():
    require_tools("file")
    from PIL import Image
    with Session() as s:
        source = os.path.join(s.work, "picture.png")
        side = 1200 if full_size() else 64
        picture = Image.new("RGB", (side, side * 3 // 4), (200, 30, 40))
        picture.paste((0, 0, 255), (0, 0, side // 8, side // 8))  # the marked corner
        picture.save(source)
        s.launch(source)
        win = s.wait_window("picture.png")
        writers = WRITERS if full_size() else [w for w in WRITERS if w[0] in SMALL]
        failures = []
        for i, (extension, kind) in enumerate(writers):
            name = "w%d.%s" % (i, extension)
            path = save_as(s, win, name)
            found = subprocess.run(["file", "-b", path], capture_output=True, text=True).stdout.strip()
            if not re.search(kind, found):
                failures.append("%s: %s" % (name, found))
            # The window now shows the saved file under the name typed.
            win = s.wait_window(re.escape(name))
        # Pillow reads back what it reads, with the marked corner where it was.
        for i, (extension, _) in enumerate(writers):
            if extension not in ("tif", "png", "bmp", "gif", "webp", "tga", "ppm"):
                continue
            with Image.open(os.path.join(s.work, "w%d.%s" % (i, extension))) as im:
                rgb = im.convert("RGB")
                slack = 12 if extension == "webp" else 0  # lossy

                def near(at, colour):
                    return all(abs(a - b) <= slack for a, b in zip(rgb.getpixel(at), colour))
                if rgb.size != picture.size or not near((1, 1), (0, 0, 255)) or \
                        not near((side - 2, side // 2), (200, 30, 40)):
                    failures.append("w%d.%s reads back as %s %s" % (i, extension, rgb.size, rgb.getpixel((1, 1))))
        # A picture with alpha typed as WebP, which keeps alpha: no question about
        # flattening it (the program's questions have its name as title), alpha kept.
        alpha_source = os.path.join(s.work, "alpha.png")
        clear = Image.new("RGBA", picture.size, (200, 30, 40, 255))
        clear.paste((0, 0, 255, 60), (0, 0, side // 8, side // 8))
        clear.save(alpha_source)
        s.launch(alpha_source)
        alpha_win = s.wait_window("alpha.png")
        asked = []
        written = save_as(s, alpha_win, "w1.webp", asked)
        if any(t == "Ordalith" for t in asked):
            failures.append("saving RGBA as WebP asked a question: %s" % asked)
        with Image.open(written) as im:
            if im.mode != "RGBA" or abs(im.getpixel((1, 1))[3] - 60) > 2:
                failures.append("w1.webp lost its alpha: %s %s" % (im.mode, im.getpixel((1, 1))))
        assert not failures, "; ".join(failures)


if __name__ == "__main__":
    main(journey)
