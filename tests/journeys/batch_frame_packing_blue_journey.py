"""One batch of stereo and channel functions, in the real add-function dialog, over side
by side pairs of two 1920 x 1080 views (the left one a gradient, the right one seeded
noise): Mark as 3D, 1080p Frame Packing, Only Blue Channel. Pillow reads the outputs and
numpy checks every sample by the plain definitions: a 1920 x 2205 frame whose top 1080
rows hold the pair's second (right) view and whose rows from 1125 on hold its first (left)
view, each at its own size as full-HD views fill their places, with 45 black rows between;
then every pixel takes its blue sample in all three components. An unmarked picture would
be one view placed twice, and the red or green channel another grey."""

import os

import numpy as np
from PIL import Image

from batch_geometry_marks_journey import add_dialog, add_function, gradient_batch, run_batch, use_batch_as_png
from batch_stereo_anaglyph_journey import stereo_pair
from journey import Session, full_size, main, require_tools

COUNT = 4 if full_size() else 2
SIZE = (3840, 1080)
FRAME, GAP = (1920, 2205), 45


def journey():
    require_tools("xdotool")
    with Session(accessibility=True) as s:
        left, right, pair = stereo_pair(s, SIZE)
        src, out, _, browser = gradient_batch(s, COUNT, SIZE, picture=pair)
        with add_dialog(s, browser) as dialog:
            add_function(s, dialog, "Mark as 3D")
            add_function(s, dialog, "1080p Frame Packing")
            add_function(s, dialog, "Only Blue Channel")

        use_batch_as_png(s, browser)
        names = run_batch(s, browser, out, COUNT)
        view_h = SIZE[1]
        blue = np.concatenate([right[..., 2], np.zeros((GAP, FRAME[0]), int), left[..., 2]])
        foreseen = np.repeat(blue[..., None], 3, axis=2)
        for name in names:
            with Image.open(os.path.join(out, name)) as im:
                assert im.size == FRAME, (name, im.size)
                pixels = np.asarray(im.convert("RGB")).astype(int)
            for what, rows in (("the top view", slice(0, view_h)), ("the gap", slice(view_h, view_h + GAP)),
                               ("the bottom view", slice(view_h + GAP, None))):
                off = np.abs(pixels[rows] - foreseen[rows]).max()
                assert off <= 1, "%s: %s strays from the blue of its view by up to %d" % (name, what, off)
        print("%d frames of %dx%d: the right view's blue on top, 45 black rows, the left view's blue below" % (
            len(names), *FRAME))


if __name__ == "__main__":
    main(journey)
