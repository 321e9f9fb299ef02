"""The image window's menus whose items follow the picture's sample depth (Image, Adjust),
each item chosen in turn on a 16-bit RGB TIFF made by ImageMagick: an enabled item shows
an effect and the program stays up. The other menus are walked on the JPEG, the GIF and
the PSD (menu_walk_*). Its behaviour does not depend on the picture's size."""

import os
import subprocess

from journey import main, require_tools
from menu_walk import walk_image_window

KNOWN = {
    ("Adjust", "Complementary Foreground Colour"): "changes the tools' foreground colour, which only the toolbox "
                                                  "shows, and the walk keeps it closed",
    ("Image", "Alpha Channel", "Alpha from Embedded Path"): "not mended: enabled on a picture without an embedded "
                                                            "path, its submenu empty",
}


def make(folder):
    path = os.path.join(folder, "walk16.tif")
    subprocess.run(["convert", "-size", "640x400", "gradient:#c02050-#20c040", "-type", "TrueColor",
                    "-depth", "16", path], check=True)
    return path


def journey():
    require_tools("xclip", "convert")
    walk_image_window("image window on a 16-bit TIFF", make, titles=("Image", "Adjust"), known=KNOWN)


if __name__ == "__main__":
    main(journey)
