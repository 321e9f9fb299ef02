"""The image window's menus whose items follow an animation's frames (Effects, with the
animation's conversions, and Window, with the Animation palette), each item chosen in
turn on a GIF of 40 frames made by Pillow: an enabled item shows an effect and the
program stays up. Its behaviour does not depend on the picture's size."""

import os

from journey import main, require_tools
from menu_walk import walk_image_window

KNOWN = {
    ("Effects", "Swap Left and Right Flag"): "not looked into yet: on a picture that is no stereo pair nothing "
                                             "shows the flag it changes",
}


def make(folder):
    from PIL import Image
    path = os.path.join(folder, "walk.gif")
    frames = [Image.new("RGB", (320, 200), (6 * n, 200 - 4 * n, 90)) for n in range(40)]
    frames[0].save(path, save_all=True, append_images=frames[1:], duration=100, loop=0)
    return path


def journey():
    require_tools("xclip")
    walk_image_window("image window on a 40-frame GIF", make, titles=("Effects", "Window"), known=KNOWN)


if __name__ == "__main__":
    main(journey)
