"""The image window's menus whose items follow the document's layers (Layer, Edit,
Window), each item chosen in turn on a Photoshop file of three layers made by
ImageMagick: an enabled item shows an effect and the program stays up. Its behaviour
does not depend on the picture's size."""

import os
import subprocess

from journey import main, require_tools
from menu_walk import walk_image_window

KNOWN = {}


def make(folder):
    path = os.path.join(folder, "walk.psd")
    # ImageMagick writes the first picture as the merged one and each further one as a layer.
    subprocess.run(["convert", "-size", "640x480", "xc:rgb(200,40,40)",
                    "-label", "Bottom", "xc:rgb(200,40,40)",
                    "-label", "Middle", "gradient:rgb(20,160,60)-rgb(240,220,20)",
                    "-label", "Top", "xc:rgb(30,60,220)", "-depth", "8", "-type", "TrueColor", path], check=True)
    return path


def journey():
    require_tools("xclip", "convert")
    walk_image_window("image window on a 3-layer PSD", make, titles=("Layer", "Edit", "Window"), known=KNOWN,
                      # Photoshop files open with their layers.
                      preferences={"ODPSDImportKind": 1},
                      # A still picture has no animation to show: the program's note says so.
                      expect={("Window", "Animation"): ("a window", "^Ordalith$", "NORMAL")})


if __name__ == "__main__":
    main(journey)
