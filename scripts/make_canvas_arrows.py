#!/usr/bin/python3
"""Draws the canvas functions' anchor arrows into Resources/Images (CanvasArrow_<direction>,
at 1x and 2x as name@2x.png): a dark arrow on transparency pointing from the anchor cell
towards one of its eight neighbours.

Run from the repository root with Debian's Python (it has Pillow):
    /usr/bin/python3 scripts/make_canvas_arrows.py
"""
import math
import os
from PIL import Image, ImageDraw

IMAGES = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'Resources', 'Images')
DIRECTIONS = {  # name: (dx, dy), y down
    'Top_Left': (-1, -1), 'Top': (0, -1), 'Top_Right': (1, -1), 'Left': (-1, 0),
    'Right': (1, 0), 'Bottom_Left': (-1, 1), 'Bottom': (0, 1), 'Bottom_Right': (1, 1),
}


def arrow(dx, dy, scale):
    size = 20 * scale
    image = Image.new('RGBA', (size, size), (0, 0, 0, 0))
    d = ImageDraw.Draw(image)
    length = math.hypot(dx, dy)
    ux, uy = dx / length, dy / length
    c = size / 2
    tail = (c - ux * 7 * scale, c - uy * 7 * scale)
    tip = (c + ux * 7 * scale, c + uy * 7 * scale)
    colour = (40, 40, 40, 255)
    d.line([tail, (tip[0] - ux * 3 * scale, tip[1] - uy * 3 * scale)], fill=colour, width=2 * scale)
    px, py = -uy, ux
    head = [tip, (tip[0] - ux * 6 * scale + px * 4 * scale, tip[1] - uy * 6 * scale + py * 4 * scale),
            (tip[0] - ux * 6 * scale - px * 4 * scale, tip[1] - uy * 6 * scale - py * 4 * scale)]
    d.polygon(head, fill=colour)
    return image


for name, (dx, dy) in DIRECTIONS.items():
    for scale, suffix in ((1, ''), (2, '@2x')):
        arrow(dx, dy, scale).save(os.path.join(IMAGES, 'CanvasArrow_%s%s.png' % (name, suffix)), optimize=True)
