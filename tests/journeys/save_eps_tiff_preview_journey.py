"""A large EPS picture opened by File > Open (the keys a user presses) and saved with Save As
as EPS with a JPEG stream and a TIFF preview in a DOS EPS header, both chosen in the
options dialog by clicks. The saved file starts with the DOS EPS header, its preview is a
TIFF that tiffinfo reads, and Ghostscript draws the file as the picture within JPEG's
error. At full size the picture is 4,000 x 3,000 pixels."""

import os
import re
import struct
import subprocess

from journey import Session, fill_folder_panel, full_size, main, require_tools, save_as_with_options


def journey():
    import numpy as np
    from PIL import Image
    require_tools("gs", "convert", "tiffinfo")
    width, height = (4000, 3000) if full_size() else (800, 600)
    with Session(accessibility=True) as s:
        # The source: a smooth picture with its top left corner marked, as an EPS file of
        # ImageMagick's at 150 pixels an inch (the EPS import's resolution).
        x = np.arange(width)[None, :]
        y = np.arange(height)[:, None]
        pixels = np.zeros((height, width, 3), dtype=np.uint8)
        pixels[..., 0] = (x * 255) // width
        pixels[..., 1] = (y * 255) // height
        pixels[..., 2] = 90
        pixels[:height // 10, :width // 10] = (250, 250, 20)
        source_png = os.path.join(s.work, "source.png")
        Image.fromarray(pixels).save(source_png)
        picture = os.path.join(s.work, "big.eps")
        subprocess.run(["convert", source_png, "-units", "PixelsPerInch", "-density", "150", "eps2:" + picture],
                       check=True, capture_output=True)
        source = pixels.astype(np.int16)

        s.launch()
        start = s.wait_window("^Ordalith$")
        s.activate(start)
        s.key(start, "ctrl+o")
        opener = s.wait_window("^Open$")
        fill_folder_panel(s, opener, "^Open$", picture)
        win = s.wait_window(r"^big\.eps", timeout=180)

        # The preview's pop-up opened by a click and the TIFF entry clicked in its list; the
        # JPEG stream is the compression as it comes.
        target = save_as_with_options(
            s, win, "out.eps", "^EPS.*", "^EPS$", (("8 Bit \\(inside the file\\)", "^TIFF \\(DOS EPS\\)$"),),
            shown=("^JPEG$",), finished=lambda data: data[:4] == b"\xc5\xd0\xd3\xc6" and data.endswith(b"%%EOF\r"),
            timeout=300)
        data = open(target, "rb").read()
        ps_at, ps_length, _, _, tiff_at, tiff_length, checksum = struct.unpack("<6IH", data[4:30])
        assert checksum == 0xFFFF and tiff_at == 30, (tiff_at, checksum)
        assert ps_at + ps_length == len(data), "the PostScript section does not end the file"
        postscript = data[ps_at:]
        assert postscript.startswith(b"%!PS-Adobe-3.0 EPSF-3.0\r"), postscript[:40]
        assert b"/DCTDecode filter" in postscript, "the saved EPS holds no JPEG stream"
        preview = os.path.join(s.work, "preview.tif")
        open(preview, "wb").write(data[tiff_at:tiff_at + tiff_length])
        said = subprocess.run(["tiffinfo", preview], check=True, capture_output=True, text=True).stdout
        assert "Image Width:" in said, said

        # Ghostscript's drawing at the resolution that gives the picture's pixels.
        box = re.search(rb"%%BoundingBox: 0 0 (\d+) (\d+)", postscript)
        assert box, "no bounding box"
        resolution = 72.0 * width / int(box.group(1))
        png = os.path.join(s.work, "drawn.png")
        subprocess.run(["gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-dEPSCrop", "-sDEVICE=png16m",
                        "-r%g" % resolution, "-sOutputFile=" + png, target], check=True, capture_output=True)
        drawn = np.asarray(Image.open(png).convert("RGB"), dtype=np.int16)
        assert drawn.shape == source.shape, "the saved EPS is drawn %s, not %s" % (drawn.shape, source.shape)
        error = np.abs(drawn - source)
        corner = error[:height // 20, :width // 20]
        assert error.mean() < 3 and corner.mean() < 3, \
            "the saved EPS is not the picture: mean error %.2f, corner %.2f" % (error.mean(), corner.mean())


if __name__ == "__main__":
    main(journey)
