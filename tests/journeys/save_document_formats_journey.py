"""Save As into the document formats of one picture, in one session: EPS with the settings
a new user has (a JPEG stream), EPS again with the options dialog set to run-length
samples and LF line ends beside the default 8-bit preview, a Flash movie, an RTF document
and a Photo CD file. Ghostscript renders each EPS as the picture (the JPEG one within
JPEG's error, the run-length one exactly) and the second carries its preview; FFmpeg
decodes the movie's frame as the picture; the RTF's embedded PNG is the picture exactly;
identify reads the Photo CD file's base picture of 768 x 512. The picture is small:
nothing here depends on its size."""

import io
import os
import subprocess

from journey import Session, main, require_tools, save_as, save_as_with_options


def rendered(s, eps):
    """Ghostscript's drawing of the file at 72 dpi as an RGB array."""
    import numpy as np
    from PIL import Image
    png = eps + ".png"
    subprocess.run(["gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-dEPSCrop", "-sDEVICE=png16m", "-r72",
                    "-sOutputFile=" + png, eps], check=True, capture_output=True)
    return np.asarray(Image.open(png).convert("RGB"), dtype=np.int16)


def journey():
    import numpy as np
    from PIL import Image
    require_tools("gs", "ffmpeg", "identify")
    with Session(accessibility=True) as s:
        picture = os.path.join(s.work, "marked.png")
        im = Image.new("RGB", (240, 160))
        im.putdata([((x * 255) // 240, (y * 255) // 160, 90) for y in range(160) for x in range(240)])
        im.paste((250, 250, 20), (0, 0, 24, 24))  # the top left corner marked
        im.save(picture)
        source = np.asarray(im, dtype=np.int16)
        s.launch(picture)
        win = s.wait_window(r"^marked\.png")

        # The settings as they come: the options sheet answered with them.
        plain = save_as(s, win, "plain.eps")
        head = open(plain, "rb").read(64)
        assert head.startswith(b"%!PS-Adobe-3.0 EPSF-3.0\r"), head
        drawn = rendered(s, plain)
        assert drawn.shape == source.shape, "the default EPS is drawn %s, not %s" % (drawn.shape, source.shape)
        error = np.abs(drawn - source)
        assert error.mean() < 3 and error[:20, :20].mean() < 8, \
            "the default EPS is not the picture: mean error %.1f, corner %.1f" % (error.mean(), error[:20, :20].mean())

        # Run-length samples with an 8-bit preview and LF, chosen in the options dialog (the
        # preview stays at its default, the 8-bit one inside the file).
        target = save_as_with_options(s, win, "rle.eps", "^EPS.*", "^EPS$", (("JPEG", "RLE"), ("CR", "LF")),
                                      shown=("8 Bit \\(inside the file\\)",),
                                      finished=lambda data: data.endswith(b"%%EOF\n"))
        text = open(target, "rb").read()
        assert b"\r" not in text, "rle.eps has CR line ends"
        assert b"/readrlestring {\n" in text, "rle.eps holds no run-length decoder"
        assert b"%%BeginPreview: 100 67 8 67\n" in text, "rle.eps has no 8-bit preview of 100 x 67"
        drawn = rendered(s, target)
        assert drawn.shape == source.shape and int(np.abs(drawn - source).max()) == 0, \
            "the run-length EPS is not drawn as the picture"

        # A Flash movie: its one bitmap, as FFmpeg decodes the frame.
        movie = save_as(s, win, "movie.swf")
        frame = os.path.join(s.work, "frame.png")
        subprocess.run(["ffmpeg", "-v", "error", "-y", "-i", movie, "-frames:v", "1", frame], check=True,
                       capture_output=True)
        shown = np.asarray(Image.open(frame).convert("RGB"), dtype=np.int16)
        assert shown.shape == source.shape, "the movie's frame is %s, not %s" % (shown.shape, source.shape)
        error = np.abs(shown - source)
        assert error.mean() < 4 and error[:20, :20].mean() < 10, \
            "the movie's frame is not the picture: mean error %.1f, corner %.1f" % (error.mean(), error[:20, :20].mean())

        # An RTF document: the hexadecimal PNG between its header and its closing braces.
        rtf = open(save_as(s, win, "text.rtf"), "rb").read().decode("ascii")
        head = "{\\rtf\\mac\r\n{\\pict\\pngblip\\picw240\\pich160\r\n"
        assert rtf.startswith(head) and rtf.endswith("}\r\n}\r\n"), rtf[:80]
        embedded = Image.open(io.BytesIO(bytes.fromhex("".join(rtf[len(head):-6].split()))))
        assert embedded.format == "PNG" and int(np.abs(np.asarray(embedded.convert("RGB"), dtype=np.int16)
                                                       - source).max()) == 0, "the RTF's picture is not the picture"

        # Photo CD through ImageMagick's converter: identify reads its base picture.
        disc = save_as(s, win, "disc.pcd")
        said = subprocess.run(["identify", "-format", "%m %w %h", disc], check=True, capture_output=True,
                              text=True).stdout
        assert said == "PCD 768 512", "the Photo CD file is %r" % said


if __name__ == "__main__":
    main(journey)
