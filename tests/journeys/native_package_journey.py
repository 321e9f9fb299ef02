"""Save As offers the native layered package: a picture with alpha saved under a name
ending in ".odimgd" is a gzip-compressed tar whose members are the layer, its inverted
alpha as a grey PNG and the keyed archive, in that order (tar); the layer's pixels and the
alpha are the picture's (Pillow); the archive is a property list (plistlib). Reopened in
the program and saved as PNG, and read by the command line's conversion, the picture
comes back unchanged."""

import io
import os
import plistlib
import re
import subprocess
import tarfile

from journey import Session, full_size, main, require_tools, save_as, wait_until


def same_picture(path, picture, opaque):
    """The file at path has the picture's alpha, and its colours where it is not clear."""
    from PIL import Image, ImageChops
    with Image.open(path) as im:
        reread = im.convert("RGBA")
    assert reread.size == picture.size, reread.size
    assert ImageChops.difference(reread.getchannel("A"), picture.getchannel("A")).getbbox() is None, \
        "the reopened alpha differs in " + os.path.basename(path)
    difference = ImageChops.difference(reread.convert("RGB"), picture.convert("RGB"))
    assert ImageChops.multiply(difference.convert("L"), opaque).getbbox() is None, \
        "the reopened colours differ in " + os.path.basename(path)


def journey():
    require_tools("tar")
    from PIL import Image, ImageChops
    with Session() as s:
        side = 900 if full_size() else 48
        picture = Image.new("RGBA", (side, side * 2 // 3), (30, 120, 200, 255))
        picture.paste((250, 40, 10, 90), (0, 0, side // 4, side // 5))  # a translucent corner
        picture.paste((0, 0, 0, 0), (side // 2, side // 3, side // 2 + 7, side // 3 + 5))  # a clear spot
        source = os.path.join(s.work, "picture.png")
        picture.save(source)
        s.launch(source)
        win = s.wait_window("picture.png")
        package = save_as(s, win, "layers.odimgd")
        win = s.wait_window(re.escape("layers.odimgd"))

        # The container as an independent tool lists it: exactly these members, in order.
        listing = subprocess.run(["tar", "-tzvf", package], capture_output=True, text=True, check=True).stdout
        names = [line.split()[-1] for line in listing.splitlines() if line.strip()]
        assert names == ["od_layer_0.png", "od_layeralpha_0.png", "od_imagedata.dat"], listing

        with tarfile.open(package, "r:gz") as tar:
            def member(name):
                return tar.extractfile(name).read()
            with Image.open(io.BytesIO(member("od_layer_0.png"))) as layer:
                rgb = layer.convert("RGB")
            with Image.open(io.BytesIO(member("od_layeralpha_0.png"))) as alpha:
                assert alpha.mode == "L", alpha.mode
                alpha = alpha.copy()
            archive = plistlib.loads(member("od_imagedata.dat"))
        assert rgb.size == picture.size, rgb.size
        # Where the picture is opaque or partly so the colours are the picture's (a clear
        # pixel's colour means nothing).
        opaque = picture.getchannel("A").point(lambda a: 255 if a else 0)
        difference = ImageChops.difference(rgb, picture.convert("RGB"))
        assert ImageChops.multiply(difference.convert("L"), opaque).getbbox() is None, \
            "the layer's colours differ from the picture's"
        inverted = picture.getchannel("A").point(lambda a: 255 - a)
        assert ImageChops.difference(alpha, inverted).getbbox() is None, "the alpha member is not 255 - alpha"
        assert isinstance(archive, dict) and archive, "the archive is no property list dictionary"

        # Reopened (a second program with a window of its own: the first one's window has
        # the same title, so the new window is waited for, in front, before keys go to it)
        # and saved as PNG, the package is the same picture.
        s.launch(package)
        again = wait_until(lambda: [w for w in s.windows(re.escape("layers.odimgd")) if w != win], 60,
                           "the reopened package's window")[0]
        s.wait_front_window(re.escape("layers.odimgd"))
        back = save_as(s, again, "back.png")
        same_picture(back, picture, opaque)
        # And read back by the program's own reader from the command line, as PNG.
        back = os.path.join(s.work, "converted.png")
        converted = s.launch("-convert", package, "-to", back)
        assert s.wait_exit(converted, 60) == 0, "the package did not convert"
        same_picture(back, picture, opaque)


if __name__ == "__main__":
    main(journey)
