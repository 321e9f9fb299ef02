"""An ordinary PNG opened and saved gets no comment it did not have: the chunks the reader
skips (ImageMagick's cHRM, bKGD, tIME) are not written back as text (checked with Pillow,
ExifTool and pngcheck)."""

import os
import subprocess

from journey import Session, full_size, main, require_tools, wait_until


def journey():
    require_tools("convert", "exiftool", "pngcheck")
    from PIL import Image
    with Session() as s:
        side = "1200x800" if full_size() else "60x40"
        source = os.path.join(s.work, "magick.png")
        # ImageMagick writes gAMA, cHRM, bKGD and tIME beside the pixels (its date text is
        # left out: the file has no text at all).
        subprocess.run(["convert", "-size", side, "gradient:red-blue", "-define", "png:exclude-chunk=date",
                        "-define", "png:include-chunk=cHRM,bKGD,tIME", source], check=True)
        with Image.open(source) as im:
            had = dict(im.text)
        s.launch(source)
        win = s.wait_window("magick.png")
        s.key(win, "ctrl+shift+s")
        panel = s.wait_window("^Save As$")
        s.key(panel, "ctrl+a")
        s.type(panel, "resaved.png")
        s.key(panel, "Return")
        saved = os.path.join(s.work, "resaved.png")
        wait_until(lambda: os.path.exists(saved) and not s.windows("^Save As$"), 60, "resaved.png")
        wait_until(lambda: s.windows("resaved.png"), 30, "the window to show resaved.png")
        with Image.open(saved) as im:
            comment = im.text.get("Comment", "")
            assert "ignored" not in comment and "chunklen" not in comment, "comment made of chunks: %r" % comment
            assert not had and not im.text, "text the file did not have: %r" % im.text
        tags = subprocess.run(["exiftool", "-s", "-Comment", saved], capture_output=True, text=True).stdout
        assert tags.strip() == "", "ExifTool reads a comment: %s" % tags
        check = subprocess.run(["pngcheck", "-v", saved], capture_output=True, text=True)
        assert check.returncode == 0 and "control character" not in check.stdout, check.stdout[-600:]


if __name__ == "__main__":
    main(journey)
