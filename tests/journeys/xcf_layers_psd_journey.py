"""A layered GIMP file opens with its layers and is saved as a layered Photoshop file.
GIMP in batch mode makes a 4,000 x 3,000 XCF of three layers: A (white, half opaque,
moved up and left past the edge), B (red, smaller, moved right and down past the edge)
and C (a blue background with a yellow marked corner). File > Open shows it; Save As
"layers.psd" (layers stored with the file) writes a Photoshop file whose layer names
exiftool lists as C, B, A (from the bottom up, as the format stores them), and whose
composite equals GIMP's own flattened export within 2 levels (ImageMagick's XCF decoder
leaves the layers' opacity out, so it is no judge of the composite)."""

import os
import plistlib
import subprocess

from journey import Session, full_size, main, open_through_file_menu, require_tools, save_as

SCRIPT = r"""
(define (rect img d x y w h colour)
  (gimp-image-select-rectangle img CHANNEL-OP-REPLACE x y w h)
  (gimp-context-set-foreground colour)
  (gimp-drawable-edit-fill d FILL-FOREGROUND)
  (gimp-selection-none img))
(let* ((img (car (gimp-image-new {W} {H} RGB)))
       (c (car (gimp-layer-new img {W} {H} RGB-IMAGE "C" 100 LAYER-MODE-NORMAL-LEGACY)))
       (b (car (gimp-layer-new img {BW} {BH} RGBA-IMAGE "B" 100 LAYER-MODE-NORMAL-LEGACY)))
       (a (car (gimp-layer-new img {AW} {AH} RGBA-IMAGE "A" 50.2 LAYER-MODE-NORMAL-LEGACY))))
  (gimp-image-insert-layer img c 0 0)
  (gimp-image-insert-layer img b 0 0)
  (gimp-image-insert-layer img a 0 0)
  (gimp-drawable-fill b FILL-TRANSPARENT)
  (gimp-drawable-fill a FILL-TRANSPARENT)
  (rect img c 0 0 {W} {H} '(20 40 200))
  (rect img c 0 0 {M} {M} '(255 255 0))
  (gimp-layer-set-offsets b {BX} {BY})
  (rect img b {BX} {BY} {BW} {BH} '(200 30 30))
  (gimp-layer-set-offsets a {AX} {AY})
  (rect img a 0 0 {AW} {AH} '(250 250 250))
  (gimp-xcf-save 0 img a "{PATH}" "{PATH}")
  (let ((flat (car (gimp-image-flatten img))))
    (file-png-save2 1 img flat "{FLAT}" "{FLAT}" 0 1 0 0 0 0 0 0 0)))
(gimp-quit 0)
"""


def journey():
    require_tools("gimp", "exiftool")
    from PIL import Image, ImageChops
    w, h = (4000, 3000) if full_size() else (400, 300)
    with Session(accessibility=True) as s:
        prefs = os.path.join(s.home, ".config", "Ordalith")
        os.makedirs(prefs, exist_ok=True)
        # Saved Photoshop files store their layers (the Photoshop save options' switch).
        with open(os.path.join(prefs, "com.quenbright.ordalith9.plist"), "wb") as f:
            plistlib.dump({"ODSavePSDStoreLayers": True}, f)
        source = os.path.join(s.work, "layers.xcf")
        flat = os.path.join(s.work, "flat.png")
        values = {"W": w, "H": h, "M": w // 40, "BW": w // 2, "BH": h // 2, "BX": w * 3 // 4, "BY": h * 3 // 4,
                  "AW": w // 3, "AH": h // 3, "AX": -w // 20, "AY": -h // 20, "PATH": source, "FLAT": flat}
        made = subprocess.run(["gimp", "-i", "-b", "-"], input=SCRIPT.format(**values), capture_output=True, text=True, timeout=600,
                              cwd=s.work, env=dict(os.environ, HOME=s.home))
        assert os.path.exists(source) and os.path.exists(flat), "GIMP made no XCF: %s" % made.stderr[-2000:]
        with open(source, "rb") as f:
            assert f.read(13) in (b"gimp xcf file", b"gimp xcf v001", b"gimp xcf v002")

        s.launch()
        win = open_through_file_menu(s, s.wait_window("^Ordalith$"), source, r"^layers\.xcf", timeout=180)

        written = save_as(s, win, "layers.psd", timeout=180)
        names = subprocess.run(["exiftool", "-s3", "-Photoshop:LayerNames", written], capture_output=True,
                               text=True, timeout=120).stdout.strip()
        # Photoshop files hold their layers from the bottom up: C, B, A; the empty
        # current layer above them is not saved.
        assert [n.strip() for n in names.split(",")] == ["C", "B", "A"], "the saved layers: %r" % names
        with Image.open(written) as psd, Image.open(flat) as expected:
            ours = psd.convert("RGB")
            theirs = expected.convert("RGB")
            assert ours.size == theirs.size == (w, h), (ours.size, theirs.size)
            largest = max(high for _, high in ImageChops.difference(ours, theirs).getextrema())
            assert largest <= 2, "the composite differs from GIMP's by %d" % largest
            # The marked corner under A: yellow under half-opaque white.
            corner = ours.getpixel((values["M"] // 2, values["M"] // 2))
            assert all(abs(a - b) <= 3 for a, b in zip(corner, (252, 252, 125))), corner


if __name__ == "__main__":
    main(journey)
