#!/usr/bin/python3
"""Draws the interface's own pictures:
  Resources/Cursors: the cursor images, each at 1x and at 2x (name@2x.png); simple black
    strokes with a white outline so they show on any picture;
  Resources/Images: the tiles of the pattern colours (chequerboard, separator, grey
    background, header) at 1x and 2x;
  Resources/Images: the pieces of the panels' frames, the tool bars' overflow arrow, the
    header cells, the collage window's tab cells and the corner box at 1x and 2x;
  Resources/DefaultLayerImage.tiff: the picture of an image layer without a preview;
  Resources/Images: the handles of the image view (Knob, FilterPoint, Marker) at 1x and 2x,
    as TIFF files, which the core reads without the interface toolkit;
  Resources/Images: the knobs of the levels views (Slider_Black, Slider_Gray, Slider_White);
  Resources/Images: the browser's rating star and dot, dark for the standard display mode
    and light for the dark one (Rating_Star, Rating_Dot and their _Digital forms);
  Resources/Images: the batch list's panel pieces (Batch_*) and the catalogue's BatchSmallIcon;
  Resources/Images: the browser cell's indicator icons, badges and alias mark;
  Resources/Images: the image window's film buttons (small_play_*_bw: play, pause, previous
    and next frame), dark shapes on transparency, drawn rather than taken from a font;
  Resources/Images: the toolbox: one picture per tool (Tool_*), the button backgrounds
    (Tools_<Left|Right|Bordered|WholeBordered>_Button_<Normal|Pressed>), the group
    triangle, and the colour switcher's overlay and swap and black-and-white buttons;
  Resources/Images: the slide show's file list frame (FileList*; its middle,
    FileListCenter, is the dark tables' and comes from make_control_images.py);
  Resources/Versions.icns, SearchResults.icns and camera.icns: the icons of the browser's
    versions view, its flat view and the media library.

Run from the repository root with Debian's Python (it has Pillow):
    /usr/bin/python3 scripts/make_interface_images.py
"""
import math
import os
from PIL import Image, ImageDraw

RESOURCES = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'Resources')
OUT = os.path.join(RESOURCES, 'Cursors')
IMAGES = os.path.join(RESOURCES, 'Images')
SIZE = 18


def arrow(d, s, x=1, y=1):
    pts = [(x, y), (x, y + 12), (x + 3, y + 9), (x + 5, y + 14), (x + 7, y + 13), (x + 5, y + 8), (x + 9, y + 8)]
    return [('poly', pts)]


def plus(cx, cy, r=2):
    return [('line', [(cx - r, cy), (cx + r, cy)]), ('line', [(cx, cy - r), (cx, cy + r)])]


def magnifier(sign):
    shapes = [('ellipse', (1, 1, 10, 10)), ('line', [(9, 9), (15, 15)]), ('line', [(3, 5.5), (8, 5.5)])]
    if sign == '+':
        shapes.append(('line', [(5.5, 3), (5.5, 8)]))
    return shapes


def hand(closed):
    top = 5 if closed else 2
    shapes = [('rect', (3, 6, 13, 14))]
    for i, x in enumerate((4, 6.5, 9, 11.5)):
        shapes.append(('line', [(x, top + (i % 2)), (x, 7)]))
    return shapes


def double_arrow(horizontal, length=14):
    if horizontal:
        return [('line', [(2, 7), (2 + length, 7)]), ('poly', [(1, 7), (4, 4), (4, 10)]),
                ('poly', [(length + 3, 7), (length, 4), (length, 10)])]
    return [('line', [(7, 2), (7, 2 + length)]), ('poly', [(7, 1), (4, 4), (10, 4)]),
            ('poly', [(7, length + 3), (4, length), (10, length)])]


def diagonal(rising):
    a, b = ((2, 13), (13, 2)) if rising else ((2, 2), (13, 13))
    return [('line', [a, b]), ('ellipse', (a[0] - 1.5, a[1] - 1.5, a[0] + 1.5, a[1] + 1.5)),
            ('ellipse', (b[0] - 1.5, b[1] - 1.5, b[0] + 1.5, b[1] + 1.5))]


def rotate(start, clockwise=False):
    shapes = [('arc', (4, 5, 18, 19, start, start + 180))]
    end = math.radians(start + (0 if clockwise else 180))
    ex, ey = 11 + 7 * math.cos(end), 12 + 7 * math.sin(end)
    shapes.append(('poly', [(ex - 2, ey - 2), (ex + 2, ey - 2), (ex, ey + 2)]))
    return shapes


def pen(left=False):
    shapes = [('poly', [(2, 13), (4, 9), (12, 1), (15, 4), (7, 12)])]
    if left:
        shapes = [('poly', [(13, 13), (11, 9), (3, 1), (0, 4), (8, 12)])]
    return shapes


CURSORS = {
    'ZoomIn': magnifier('+'), 'ZoomOut': magnifier('-'),
    'Lasso': [('ellipse', (3, 1, 15, 9)), ('line', [(5, 8), (2, 14)])],
    'MagicPen': [('line', [(4, 3), (14, 13)]), ('poly', [(4, 3), (8, 4), (5, 7)])] + plus(12, 4, 2),
    'ArrowPlus': arrow(None, None) + plus(13, 13),
    'ClosedHand': hand(True), 'ClosedHandPlus': hand(True) + plus(15, 3),
    'OpenHand': hand(False),
    'Fill': [('poly', [(2, 8), (8, 2), (14, 8), (8, 14)]), ('line', [(2, 8), (2, 14)])],
    'Move': double_arrow(True) + double_arrow(False),
    'Pen': pen(), 'PenLeft': pen(True),
    'Pointer': [('poly', [(4, 1), (4, 13), (7, 10), (10, 15), (12, 14), (9, 9), (13, 9)])],
    'ResizeBottomRight': diagonal(False), 'ResizeTopRight': diagonal(True),
    'ResizeLeftRight': double_arrow(True), 'ResizeTopBottom': double_arrow(False),
    'ResizeBottomRightPlus': diagonal(False) + plus(14, 3),
    'ResizeLeftRightPlus': double_arrow(True) + plus(14, 13),
    'ResizeTopBottomPlus': double_arrow(False) + plus(13, 13),
    'ResizeTopRightPlus': diagonal(True) + plus(3, 3),
    'Transparency': [('rect', (2, 2, 14, 14)), ('line', [(2, 14), (14, 2)])],
    'PolygonMove': [('poly', [(7, 1), (13, 6), (11, 13), (3, 13), (1, 6)])],
    'Eyedropper': [('line', [(1, 13), (10, 4)]), ('ellipse', (9, 1, 15, 7))],
    'Rotate_LeftTop': rotate(180), 'Rotate_LeftBottom': rotate(90), 'Rotate_RightTop': rotate(270),
    'Rotate_RightBottom': rotate(0), 'Rotate_Right': rotate(270), 'Rotate_Top': rotate(180),
    'Rotate_Left': rotate(90), 'Rotate_Bottom': rotate(0),
    'RotateCounterClockwise': rotate(180), 'RotateClockwise': rotate(0, True),
    'OneDot': [('ellipse', (8, 7, 10, 9))],
    'cursor_crop': [('line', [(4, 1), (4, 12), (15, 12)]), ('line', [(1, 4), (12, 4), (12, 15)])],
    'cursor_str8': [('line', [(1, 8), (15, 8)]), ('line', [(8, 1), (8, 15)]), ('arc', (4, 4, 12, 12, 0, 90))],
    'CrossHairToolCursor': [('line', [(9, 1), (9, 7)]), ('line', [(9, 11), (9, 17)]),
                            ('line', [(1, 9), (7, 9)]), ('line', [(11, 9), (17, 9)])],
    'Arrow': arrow(None, None),
}


def draw(shapes, scale):
    img = Image.new('RGBA', (SIZE * scale, SIZE * scale), (0, 0, 0, 0))
    d = ImageDraw.Draw(img)
    for outline, colour, extra in ((True, (255, 255, 255, 255), 2), (False, (0, 0, 0, 255), 0)):
        w = (1 + extra) * scale
        for kind, geo in shapes:
            if kind in ('line', 'poly'):
                pts = [(x * scale, y * scale) for x, y in geo]
                if kind == 'poly':
                    pts = pts + pts[:1]
                d.line(pts, fill=colour, width=w, joint='curve')
            elif kind in ('rect', 'ellipse'):
                box = [v * scale for v in geo]
                (d.rectangle if kind == 'rect' else d.ellipse)(box, outline=colour, width=w)
            elif kind == 'arc':
                x0, y0, x1, y1, a0, a1 = geo
                d.arc([x0 * scale, y0 * scale, x1 * scale, y1 * scale], a0, a1, fill=colour, width=w)
    return img


def chessboard(scale):
    n = 8 * scale
    img = Image.new('RGB', (2 * n, 2 * n), (255, 255, 255))
    d = ImageDraw.Draw(img)
    d.rectangle([n, 0, 2 * n - 1, n - 1], fill=(204, 204, 204))
    d.rectangle([0, n, n - 1, 2 * n - 1], fill=(204, 204, 204))
    return img


def vertical_ramp(width, height, top, bottom, scale):
    img = Image.new('RGB', (width * scale, height * scale))
    d = ImageDraw.Draw(img)
    rows = height * scale
    for y in range(rows):
        t = y / max(1, rows - 1)
        d.line([(0, y), (width * scale, y)], fill=tuple(round(a + (b - a) * t) for a, b in zip(top, bottom)))
    return img


def separator(scale):
    img = Image.new('RGBA', (2 * scale, 24 * scale), (0, 0, 0, 0))
    d = ImageDraw.Draw(img)
    d.rectangle([0, 0, scale - 1, 24 * scale], fill=(120, 120, 120, 255))
    d.rectangle([scale, 0, 2 * scale - 1, 24 * scale], fill=(235, 235, 235, 255))
    return img


def default_layer():
    img = Image.new('RGBA', (512, 384), (0, 0, 0, 0))
    d = ImageDraw.Draw(img)
    d.rounded_rectangle([8, 8, 503, 375], radius=18, fill=(236, 238, 241, 255), outline=(150, 156, 166, 255), width=6)
    d.polygon([(60, 320), (200, 150), (300, 260), (360, 200), (452, 320)], fill=(150, 170, 196, 255))
    d.ellipse([360, 70, 420, 130], fill=(214, 190, 120, 255))
    return img


IMAGE_TILES = {
    'Chessboard': chessboard,
    'Tools_Center_Button_Separa': separator,
    'W_Center': lambda s: vertical_ramp(8, 8, (222, 222, 222), (222, 222, 222), s),
    'header_bg': lambda s: vertical_ramp(4, 24, (86, 86, 86), (58, 58, 58), s),
}


# ---- The kit's views: panel frames, the overflow arrow, header cells, the corner box ----
# Every piece that is stretched varies only across the stretched direction's other axis
# (the middle rows are uniform along x, the middle columns along y), so that any scaling
# places the same pixels.

def kit_fill(width, height, rows, scale, corner=None):
    """rows: the colour of each row (top first) in points; every row is uniform. corner
    cuts a quarter circle of that radius out of one corner ('tl', 'tr', 'bl', 'br')."""
    img = Image.new('RGBA', (width * scale, height * scale), (0, 0, 0, 0))
    d = ImageDraw.Draw(img)
    for y in range(height * scale):
        d.line([(0, y), (width * scale - 1, y)], fill=rows[min(len(rows) - 1, y // scale)])
    if corner:
        r = min(width, height) * scale
        W, H = img.size
        cx = r if corner[1] == 'l' else W - r
        cy = r if corner[0] == 't' else H - r
        px = img.load()
        for y in range(H):
            for x in range(W):
                outside_x = x < cx if corner[1] == 'l' else x >= cx
                outside_y = y < cy if corner[0] == 't' else y >= cy
                if outside_x and outside_y and math.hypot(x + 0.5 - cx, y + 0.5 - cy) > r:
                    px[x, y] = (0, 0, 0, 0)
    return img


def kit_columns(width, height, columns, scale):
    """columns: the colour of each column (left first) in points; every column is uniform."""
    img = Image.new('RGBA', (width * scale, height * scale), (0, 0, 0, 0))
    d = ImageDraw.Draw(img)
    for x in range(width * scale):
        d.line([(x, 0), (x, height * scale - 1)], fill=columns[min(len(columns) - 1, x // scale)])
    return img


def kit_images():
    edge, fill, shade = (150, 150, 150, 255), (222, 222, 222, 255), (190, 190, 190, 255)
    title = [(96, 96, 96, 255)] * 3 + [(78, 78, 78, 255)] * 16 + [(60, 60, 60, 255)] * 3
    dedge, dfill = (40, 40, 40, 255), (58, 58, 58, 235)
    images = {
        'W_Bottom_Left': lambda s: kit_fill(8, 8, [fill] * 6 + [shade, edge], s, 'bl'),
        'W_Bottom_Middle': lambda s: kit_fill(8, 8, [fill] * 6 + [shade, edge], s),
        'W_Bottom_Right': lambda s: kit_fill(8, 8, [fill] * 6 + [shade, edge], s, 'br'),
        'W_Left_Middle': lambda s: kit_columns(8, 8, [edge, shade] + [fill] * 6, s),
        'W_Right_Middle': lambda s: kit_columns(8, 8, [fill] * 6 + [shade, edge], s),
        'H_Baloon_Bottom_Left': lambda s: kit_fill(10, 10, [dfill] * 9 + [dedge], s, 'bl'),
        'H_Baloon_Bottom_Center': lambda s: kit_fill(10, 10, [dfill] * 9 + [dedge], s),
        'H_Baloon_Bottom_Right': lambda s: kit_fill(10, 10, [dfill] * 9 + [dedge], s, 'br'),
        'H_Baloon_Left_Center': lambda s: kit_columns(10, 10, [dedge] + [dfill] * 9, s),
        'H_Baloon_Right_Center': lambda s: kit_columns(10, 10, [dfill] * 9 + [dedge], s),
        'H_Baloon_Fill': lambda s: kit_fill(10, 10, [dfill], s),
        'Tools_Title_Left': lambda s: kit_fill(12, 22, title, s, 'tl'),
        'Tools_Title_Center': lambda s: kit_fill(12, 22, title, s),
        'Tools_Title_Right': lambda s: kit_fill(12, 22, title, s, 'tr'),
        'ResizeWindow': kit_resize_knob,
        'Close_Normal': kit_close,
        'SmartResizeArrow_bw': kit_arrow,
        'HeaderCell': lambda s: kit_fill(4, 22, [(236, 236, 236, 255)] * 11 + [(222, 222, 222, 255)] * 11, s),
        'HeaderCell_Selected': lambda s: kit_fill(4, 22, [(150, 178, 214, 255)] * 11 + [(120, 152, 196, 255)] * 11, s),
        'HeaderCellDivider': lambda s: kit_columns(1, 22, [(160, 160, 160, 255)], s),
        # The collage window's tabs: dark cells for white titles, a lighter pressed one.
        'Tabs-nrml': lambda s: kit_fill(4, 24, [(92, 92, 96, 255)] * 12 + [(76, 76, 80, 255)] * 12, s),
        'Tabs-prsd': lambda s: kit_fill(4, 24, [(64, 104, 160, 255)] * 12 + [(48, 86, 140, 255)] * 12, s),
        'Tabs-separator': lambda s: kit_columns(1, 24, [(40, 40, 44, 255)], s),
        'resizeBox_dark': kit_resize_box,
        'SilverScroller_Resizer_Lion': kit_silver_resizer,
    }
    for name, make in sorted(images.items()):
        make(1).save(os.path.join(IMAGES, name + '.png'))
        make(2).save(os.path.join(IMAGES, name + '@2x.png'))


def kit_resize_knob(scale):
    img = Image.new('RGBA', (12 * scale, 12 * scale), (0, 0, 0, 0))
    d = ImageDraw.Draw(img)
    for k in (4, 7, 10):
        d.line([(k * scale, 11 * scale), (11 * scale, k * scale)], fill=(110, 110, 110, 255), width=scale)
    return img


def kit_close(scale):
    img = Image.new('RGBA', (14 * scale, 14 * scale), (0, 0, 0, 0))
    d = ImageDraw.Draw(img)
    d.ellipse([0, 0, 14 * scale - 1, 14 * scale - 1], fill=(200, 200, 200, 255), outline=(90, 90, 90, 255))
    d.line([(4 * scale, 4 * scale), (10 * scale, 10 * scale)], fill=(60, 60, 60, 255), width=scale)
    d.line([(10 * scale, 4 * scale), (4 * scale, 10 * scale)], fill=(60, 60, 60, 255), width=scale)
    return img


def kit_arrow(scale):
    img = Image.new('RGBA', (9 * scale, 9 * scale), (0, 0, 0, 0))
    d = ImageDraw.Draw(img)
    for x0 in (0, 4):
        d.polygon([(x0 * scale, 1 * scale), ((x0 + 4) * scale, 4.5 * scale), (x0 * scale, 8 * scale)],
                  fill=(0, 0, 0, 255))
    return img


def kit_silver_resizer(scale):
    img = Image.new('RGBA', (15 * scale, 15 * scale), (232, 232, 232, 255))
    d = ImageDraw.Draw(img)
    d.line([(0, 0), (0, 15 * scale - 1)], fill=(190, 190, 190, 255), width=scale)
    for x in (5, 8, 11):
        d.line([(x * scale, 4 * scale), (x * scale, 11 * scale)], fill=(140, 140, 140, 255), width=scale)
    return img


def kit_resize_box(scale):
    img = Image.new('RGBA', (15 * scale, 15 * scale), (64, 64, 64, 255))
    d = ImageDraw.Draw(img)
    for k in (4, 8, 12):
        d.line([(k * scale, 14 * scale), (14 * scale, k * scale)], fill=(150, 150, 150, 255), width=scale)
    return img


# ---- Handles of the image view --------------------------------------------------------
# A knob is an 8 by 8 point square (the slice knobs sit 6 points in from a corner and
# assume that size); the filter point a ring; the pin's marker a drop on its point.

def knob(scale):
    n = 8 * scale
    img = Image.new('RGBA', (n, n), (0, 0, 0, 0))
    d = ImageDraw.Draw(img)
    d.rectangle([0, 0, n - 1, n - 1], fill=(0, 0, 0, 255))
    d.rectangle([scale, scale, n - 1 - scale, n - 1 - scale], fill=(255, 255, 255, 255))
    return img


def filter_point(scale):
    n = 10 * scale
    img = Image.new('RGBA', (n, n), (0, 0, 0, 0))
    d = ImageDraw.Draw(img)
    d.ellipse([0, 0, n - 1, n - 1], fill=(255, 255, 255, 255), outline=(0, 0, 0, 255), width=scale)
    d.ellipse([3 * scale, 3 * scale, n - 1 - 3 * scale, n - 1 - 3 * scale], fill=(0, 0, 0, 255))
    return img


def marker(scale):
    w, h = 12 * scale, 16 * scale
    img = Image.new('RGBA', (w, h), (0, 0, 0, 0))
    d = ImageDraw.Draw(img)
    d.polygon([(w / 2, h - 1), (1, h / 2.5), (w - 2, h / 2.5)], fill=(214, 40, 40, 255))
    d.ellipse([1, 0, w - 2, w - 3], fill=(214, 40, 40, 255), outline=(120, 0, 0, 255), width=scale)
    d.ellipse([w / 2 - 2 * scale, w / 2 - 3 * scale, w / 2 + 2 * scale, w / 2 + scale], fill=(255, 255, 255, 255))
    return img


IMAGE_VIEW_HANDLES = {'Knob': knob, 'FilterPoint': filter_point, 'Marker': marker}


# ---- Knobs of the levels views ----------------------------------------------------------
# An 11 by 9 point triangle pointing up at its centre column, filled black, grey or white
# and outlined in black; the views place a knob of value v over x = v .. v + 11.

def level_slider(fill):
    def make(scale):
        w, h = 11 * scale, 9 * scale
        img = Image.new('RGBA', (w, h), (0, 0, 0, 0))
        d = ImageDraw.Draw(img)
        d.polygon([(w / 2 - 0.5, 0), (w - 1, h - 1), (0, h - 1)], fill=fill + (255,), outline=(0, 0, 0, 255))
        return img
    return make


LEVEL_SLIDERS = {'Slider_Black': level_slider((0, 0, 0)), 'Slider_Gray': level_slider((128, 128, 128)),
                 'Slider_White': level_slider((255, 255, 255))}


def make_level_sliders():
    for name, make in sorted(LEVEL_SLIDERS.items()):
        make(1).save(os.path.join(IMAGES, name + '.png'))
        make(2).save(os.path.join(IMAGES, name + '@2x.png'))


def make_image_view_handles():
    for name, make in sorted(IMAGE_VIEW_HANDLES.items()):
        make(1).save(os.path.join(IMAGES, name + '.tiff'), compression='tiff_deflate')
        make(2).save(os.path.join(IMAGES, name + '@2x.tiff'), compression='tiff_deflate')


# ---- Rating marks of the browser ------------------------------------------------------------
# A 12 by 12 point five-pointed star for each star of a rating and a small dot for each
# star it lacks; dark grey on the standard mode's light cells, light grey on the dark mode's.

def rating_star(fill):
    def make(scale):
        n = 12 * scale
        img = Image.new('RGBA', (n, n), (0, 0, 0, 0))
        d = ImageDraw.Draw(img)
        c, outer, inner = n / 2, n / 2 - 0.5 * scale, n / 5
        pts = []
        for i in range(10):
            r = outer if i % 2 == 0 else inner
            a = math.pi / 2 + i * math.pi / 5
            pts.append((c + r * math.cos(a), c - r * math.sin(a) + 0.5 * scale))
        d.polygon(pts, fill=fill + (255,))
        return img
    return make


def rating_dot(fill):
    def make(scale):
        n = 12 * scale
        img = Image.new('RGBA', (n, n), (0, 0, 0, 0))
        d = ImageDraw.Draw(img)
        d.ellipse([n / 2 - 1.5 * scale, n / 2 - 1.5 * scale, n / 2 + 1.5 * scale, n / 2 + 1.5 * scale],
                  fill=fill + (255,))
        return img
    return make


RATING_MARKS = {'Rating_Star': rating_star((64, 64, 64)), 'Rating_Star_Digital': rating_star((224, 224, 224)),
                'Rating_Dot': rating_dot((110, 110, 110)), 'Rating_Dot_Digital': rating_dot((170, 170, 170))}


def make_rating_marks():
    for name, make in sorted(RATING_MARKS.items()):
        make(1).save(os.path.join(IMAGES, name + '.png'))
        make(2).save(os.path.join(IMAGES, name + '@2x.png'))


# ---- The batch list's panels: a 28-point header over the settings, the close button's
# picture is the kit's; and the catalogue's small function icon.

def batch_images():
    edge, head, fill = (150, 150, 150, 255), (214, 214, 214, 255), (238, 238, 238, 255)
    top = [edge] + [head] * 27
    full = [edge] + [head] * 26 + [edge]
    bottom = [fill] * 7 + [edge]
    images = {
        'Batch_FullTop_Left': lambda s: kit_fill(8, 28, full, s, 'tl'),
        'Batch_FullTop_Center': lambda s: kit_fill(8, 28, full, s),
        'Batch_FullTop_Right': lambda s: kit_fill(8, 28, full, s, 'tr'),
        'Batch_Top_Left': lambda s: kit_fill(8, 28, top, s, 'tl'),
        'Batch_Top_Center': lambda s: kit_fill(8, 28, top, s),
        'Batch_Top_Right': lambda s: kit_fill(8, 28, top, s, 'tr'),
        'Batch_Middle_Left': lambda s: kit_columns(8, 8, [edge] + [fill] * 7, s),
        'Batch_Middle_Center': lambda s: kit_fill(8, 8, [fill], s),
        'Batch_Middle_Right': lambda s: kit_columns(8, 8, [fill] * 7 + [edge], s),
        'Batch_Bottom_Left': lambda s: batch_corner(edge, fill, s, left=True),
        'Batch_Bottom_Center': lambda s: kit_fill(8, 8, bottom, s),
        'Batch_Bottom_Right': lambda s: batch_corner(edge, fill, s, left=False),
        'BatchSmallIcon': batch_small_icon,
    }
    for name, make in sorted(images.items()):
        make(1).save(os.path.join(IMAGES, name + '.png'))
        make(2).save(os.path.join(IMAGES, name + '@2x.png'))


def batch_corner(edge, fill, scale, left):
    """A lower corner: the side's edge column and the bottom edge row over the fill."""
    n = 8 * scale
    img = Image.new('RGBA', (n, n), fill)
    d = ImageDraw.Draw(img)
    x = 0 if left else n - scale
    d.rectangle([x, 0, x + scale - 1, n - 1], fill=edge)
    d.rectangle([0, n - scale, n - 1, n - 1], fill=edge)
    return img


def batch_small_icon(scale):
    img = Image.new('RGBA', (16 * scale, 16 * scale), (0, 0, 0, 0))
    d = ImageDraw.Draw(img)
    d.rounded_rectangle([scale, 2 * scale, 15 * scale - 1, 14 * scale - 1], radius=2 * scale,
                        fill=(120, 150, 200, 255), outline=(60, 80, 120, 255), width=scale)
    for y in (5, 8, 11):
        d.line([(4 * scale, y * scale), (12 * scale, y * scale)], fill=(255, 255, 255, 255), width=scale)
    return img


# ---- The browser cell's marks: the indicator icons over a thumbnail (16 points, white on
# the grey row), the points mark for hidden ones, the row's background, the alias arrow,
# the drop area's numbered badges, the drag image's count badges and the verifier's badges.

def cell_canvas(w, h, scale):
    img = Image.new('RGBA', (w * scale, h * scale), (0, 0, 0, 0))
    return img, ImageDraw.Draw(img)


def cell_icon(draw_glyph):
    def make(scale):
        img, d = cell_canvas(16, 16, scale)
        draw_glyph(d, scale, (255, 255, 255, 255))
        return img
    return make


def glyph_gps(d, s, c):
    d.ellipse([4 * s, 2 * s, 12 * s - 1, 10 * s - 1], outline=c, width=2 * s)
    d.polygon([(5 * s, 9 * s), (11 * s, 9 * s), (8 * s, 14 * s)], fill=c)


def glyph_flash(d, s, c):
    d.polygon([(9 * s, 1 * s), (4 * s, 9 * s), (8 * s, 9 * s), (6 * s, 15 * s), (12 * s, 6 * s), (8 * s, 6 * s)], fill=c)


def glyph_rotation(d, s, c):
    d.arc([3 * s, 3 * s, 13 * s - 1, 13 * s - 1], 30, 300, fill=c, width=2 * s)
    d.polygon([(10 * s, 1 * s), (14 * s, 4 * s), (10 * s, 7 * s)], fill=c)


def glyph_letters(bars):
    def glyph(d, s, c):
        d.rounded_rectangle([1 * s, 3 * s, 15 * s - 1, 13 * s - 1], radius=2 * s, outline=c, width=s)
        for y in bars:
            d.line([(4 * s, y * s), (12 * s, y * s)], fill=c, width=s)
    return glyph


def glyph_lock(d, s, c):
    d.arc([5 * s, 2 * s, 11 * s - 1, 10 * s - 1], 180, 360, fill=c, width=2 * s)
    d.rectangle([4 * s, 7 * s, 12 * s - 1, 14 * s - 1], fill=c)


def glyph_changes(d, s, c):
    d.ellipse([3 * s, 3 * s, 13 * s - 1, 13 * s - 1], outline=c, width=2 * s)
    d.ellipse([7 * s, 7 * s, 9 * s - 1, 9 * s - 1], fill=c)


def points_mark(scale):
    img, d = cell_canvas(12, 16, scale)
    for x in (2, 6, 10):
        d.ellipse([(x - 1) * scale, 7 * scale, (x + 1) * scale - 1, 9 * scale - 1], fill=(255, 255, 255, 255))
    return img


def badges_background(scale):
    img, _ = cell_canvas(3, 16, scale)
    img.paste((0, 0, 0, 110), (0, 0, 3 * scale, 16 * scale))
    return img


def alias_mark(scale):
    img, d = cell_canvas(32, 32, scale)
    d.rectangle([0, 20 * scale, 12 * scale - 1, 32 * scale - 1], fill=(255, 255, 255, 255))
    d.line([(2 * scale, 30 * scale), (9 * scale, 23 * scale)], fill=(0, 0, 0, 255), width=2 * scale)
    d.polygon([(5 * scale, 22 * scale), (10 * scale, 22 * scale), (10 * scale, 27 * scale)], fill=(0, 0, 0, 255))
    return img


def pill(width, fill):
    def make(scale):
        img, d = cell_canvas(width, 20, scale)
        d.rounded_rectangle([0, 0, width * scale - 1, 20 * scale - 1], radius=10 * scale, fill=fill,
                            outline=(255, 255, 255, 255), width=2 * scale)
        return img
    return make


def verifier_badge(fill, triangle):
    def make(scale):
        img, d = cell_canvas(16, 16, scale)
        if triangle:
            d.polygon([(8 * scale, 0), (16 * scale - 1, 16 * scale - 1), (0, 16 * scale - 1)], fill=fill)
        else:
            d.ellipse([0, 0, 16 * scale - 1, 16 * scale - 1], fill=fill)
        d.line([(8 * scale, 4 * scale), (8 * scale, 10 * scale)], fill=(255, 255, 255, 255), width=2 * scale)
        d.rectangle([7 * scale, 12 * scale, 9 * scale - 1, 14 * scale - 1], fill=(255, 255, 255, 255))
        return img
    return make


def browser_cell_images():
    red, blue = (214, 40, 40, 255), (40, 100, 214, 255)
    images = {
        'Icon_GPS': cell_icon(glyph_gps), 'Icon_Splash': cell_icon(glyph_flash),
        'Icon_Rotation': cell_icon(glyph_rotation), 'Icon_EXIF': cell_icon(glyph_letters((6, 10))),
        'Icon_IPTC': cell_icon(glyph_letters((6, 8, 10))), 'Icon_Lock': cell_icon(glyph_lock),
        'XMP_Changes_Not_Applied': cell_icon(glyph_changes), 'Icon_Points': points_mark,
        'BadgesBackground': badges_background, 'Icon_AliasMark': alias_mark,
        'DropArea_Badge': pill(20, blue), 'DropArea_Badge_2': pill(26, blue), 'DropArea_Badge_3': pill(32, blue),
        'DropArea_Badge_4': pill(38, blue), 'DropArea_Badge_5': pill(44, blue),
        'Star2': pill(28, red), 'Star3': pill(34, red), 'Star4': pill(40, red), 'Star5': pill(46, red),
        'icn_big_err': verifier_badge(red, False), 'icn_big_warn': verifier_badge((230, 170, 20, 255), True),
    }
    for name, make in sorted(images.items()):
        make(1).save(os.path.join(IMAGES, name + '.png'))
        make(2).save(os.path.join(IMAGES, name + '@2x.png'))


def film_button(kind, scale):
    """A 16-point button picture: play (a triangle), pause (two bars), previous and next
    frame (a bar beside a triangle pointing away from it)."""
    n = 16 * scale
    img = Image.new('RGBA', (n, n), (0, 0, 0, 0))
    d = ImageDraw.Draw(img)
    ink = (40, 40, 40, 255)

    def pt(x, y):
        return (x * scale, y * scale)
    if kind == 'play':
        d.polygon([pt(4, 2), pt(13, 8), pt(4, 14)], fill=ink)
    elif kind == 'pause':
        d.rectangle([pt(4, 3), pt(6.9, 13)], fill=ink)
        d.rectangle([pt(9, 3), pt(11.9, 13)], fill=ink)
    elif kind == 'prev':
        d.rectangle([pt(3, 3), pt(4.9, 13)], fill=ink)
        d.polygon([pt(13, 3), pt(5.5, 8), pt(13, 13)], fill=ink)
    elif kind == 'next':
        d.rectangle([pt(11, 3), pt(12.9, 13)], fill=ink)
        d.polygon([pt(3, 3), pt(10.5, 8), pt(3, 13)], fill=ink)
    return img


def film_button_images():
    for kind in ('play', 'pause', 'prev', 'next'):
        name = 'small_play_%s_bw' % kind
        film_button(kind, 1).save(os.path.join(IMAGES, name + '.png'))
        film_button(kind, 2).save(os.path.join(IMAGES, name + '@2x.png'))


TOOL_BUTTON = 28
TOOL_GLYPHS = {
    'Move': [('line', [(12, 4), (12, 20)]), ('line', [(4, 12), (20, 12)]), ('poly', [(12, 3), (9, 7), (15, 7)]),
             ('poly', [(12, 21), (9, 17), (15, 17)]), ('poly', [(3, 12), (7, 9), (7, 15)]),
             ('poly', [(21, 12), (17, 9), (17, 15)])],
    'Hand': [('rect', (6, 11, 18, 20))] + [('line', [(x, 5), (x, 11)]) for x in (7, 10, 13, 16)],
    'Lasso': [('ellipse', (4, 4, 20, 14)), ('line', [(8, 13), (7, 20)])],
    'RectSelection': [('rect', (4, 6, 20, 18))],
    'EllipseSelection': [('ellipse', (3, 6, 21, 18))],
    'MagicPen': [('line', [(5, 19), (15, 9)]), ('line', [(17, 3), (17, 7)]), ('line', [(15, 5), (19, 5)])],
    'PolygonLasso': [('poly', [(4, 18), (8, 5), (19, 8), (14, 19)])],
    'Eraser': [('poly', [(5, 16), (13, 6), (19, 11), (11, 20)])],
    'Pen': [('line', [(5, 19), (18, 6)]), ('line', [(16, 4), (20, 8)])],
    'Eyedropper': [('line', [(5, 19), (15, 9)]), ('ellipse', (14, 4, 20, 10))],
    'Fill': [('poly', [(5, 12), (12, 5), (19, 12), (12, 19)]), ('line', [(19, 14), (19, 19)])],
    'Line': [('line', [(4, 19), (20, 5)])],
    'Zoom': [('ellipse', (4, 4, 15, 15)), ('line', [(14, 14), (20, 20)])],
    'FilledRect': [('fillrect', (4, 6, 20, 18))],
    'Rect': [('rect', (4, 6, 20, 18))],
    'FilledRoundRect': [('fillround', (4, 6, 20, 18))],
    'RoundRect': [('round', (4, 6, 20, 18))],
    'FilledEllipse': [('fillellipse', (3, 6, 21, 18))],
    'Ellipse': [('ellipse', (3, 6, 21, 18))],
    'Text': [('line', [(6, 5), (18, 5)]), ('line', [(12, 5), (12, 19)])],
    'Transparency': [('rect', (4, 4, 20, 20)), ('fillrect', (4, 4, 12, 12)), ('fillrect', (12, 12, 20, 20))],
    'Stamp': [('rect', (5, 15, 19, 19)), ('line', [(12, 5), (12, 15)]), ('ellipse', (9, 3, 15, 8))],
    'Caliper': [('line', [(4, 18), (20, 18)])] + [('line', [(x, 14), (x, 18)]) for x in (4, 8, 12, 16, 20)],
    'Smudge': [('line', [(6, 19), (12, 9)]), ('ellipse', (10, 4, 16, 10))],
    'Slice': [('line', [(4, 20), (20, 4)]), ('line', [(14, 4), (20, 4)])],
    'RedEye': [('ellipse', (4, 7, 20, 17)), ('fillellipse', (9, 9, 15, 15))],
    'WhitePoint': [('ellipse', (6, 6, 18, 18)), ('line', [(12, 2), (12, 6)]), ('line', [(12, 18), (12, 22)])],
    'SoftBrush': [('ellipse', (5, 5, 19, 19)), ('ellipse', (9, 9, 15, 15))],
    'DodgeBrush': [('ellipse', (6, 4, 18, 14)), ('line', [(12, 14), (12, 20)])],
    'BurnBrush': [('ellipse', (4, 10, 20, 20)), ('fillellipse', (9, 12, 15, 18))],
    'BlurBrush': [('poly', [(12, 4), (6, 14), (12, 20), (18, 14)])],
    'SharpenBrush': [('poly', [(12, 3), (7, 20), (17, 20)])],
    'SpongeBrush': [('round', (5, 7, 19, 17)), ('ellipse', (8, 9, 11, 12)), ('ellipse', (13, 12, 16, 15))],
    'CrossHair': [('line', [(12, 3), (12, 21)]), ('line', [(3, 12), (21, 12)]), ('ellipse', (7, 7, 17, 17))],
}


def tool_glyph(shapes, scale):
    img = Image.new('RGBA', (TOOL_BUTTON * scale, TOOL_BUTTON * scale), (0, 0, 0, 0))
    d = ImageDraw.Draw(img)
    ink = (40, 40, 40, 255)
    w = max(1, int(1.5 * scale))
    off = 2  # the glyph's 24-point box sits centred on the 28-point button
    for kind, geo in shapes:
        if kind in ('line', 'poly'):
            pts = [((x + off) * scale, (y + off) * scale) for x, y in geo]
            if kind == 'poly':
                pts = pts + pts[:1]
            d.line(pts, fill=ink, width=w, joint='curve')
        else:
            box = [(v + off) * scale for v in geo]
            if kind == 'rect':
                d.rectangle(box, outline=ink, width=w)
            elif kind == 'fillrect':
                d.rectangle(box, fill=ink)
            elif kind == 'ellipse':
                d.ellipse(box, outline=ink, width=w)
            elif kind == 'fillellipse':
                d.ellipse(box, fill=ink)
            elif kind == 'round':
                d.rounded_rectangle(box, radius=3 * scale, outline=ink, width=w)
            elif kind == 'fillround':
                d.rounded_rectangle(box, radius=3 * scale, fill=ink)
    return img


def tool_button(shape, pressed, scale):
    n = TOOL_BUTTON * scale
    img = Image.new('RGBA', (n, n), (0, 0, 0, 0))
    d = ImageDraw.Draw(img)
    top, bottom = ((150, 150, 150), (175, 175, 175)) if pressed else ((238, 238, 238), (214, 214, 214))
    for y in range(n):
        t = y / max(1, n - 1)
        c = tuple(int(top[i] + (bottom[i] - top[i]) * t) for i in range(3)) + (255,)
        d.line([(0, y), (n - 1, y)], fill=c)
    edge = (120, 120, 120, 255)
    if shape in ('Left', 'WholeBordered', 'Bordered'):
        d.line([(0, 0), (0, n - 1)], fill=edge, width=scale)
    if shape in ('Right', 'WholeBordered', 'Bordered'):
        d.line([(n - scale, 0), (n - scale, n - 1)], fill=edge, width=scale)
    if shape == 'WholeBordered':
        d.line([(0, 0), (n - 1, 0)], fill=edge, width=scale)
    d.line([(0, n - scale), (n - 1, n - scale)], fill=edge, width=scale)
    return img


def switcher_overlay(scale):
    # The colour switcher's overlay: a faint shadow edge round both swatches, 58 x 60.
    img = Image.new('RGBA', (58 * scale, 60 * scale), (0, 0, 0, 0))
    d = ImageDraw.Draw(img)
    for x, y in ((1, 4), (21, 20)):  # top-left corners (y downward) of the two swatches
        d.rectangle([x * scale, y * scale, (x + 36) * scale - 1, (y + 36) * scale - 1],
                    outline=(60, 60, 60, 160), width=scale)
    return img


def swap_button(scale):
    img = Image.new('RGBA', (13 * scale, 13 * scale), (0, 0, 0, 0))
    d = ImageDraw.Draw(img)
    ink = (40, 40, 40, 255)
    d.arc([1 * scale, 1 * scale, 23 * scale, 23 * scale], 180, 270, fill=ink, width=scale)
    d.polygon([(9 * scale, 0), (12 * scale, 1 * scale), (9 * scale, 4 * scale)], fill=ink)
    d.polygon([(0, 9 * scale), (1 * scale, 12 * scale), (4 * scale, 9 * scale)], fill=ink)
    return img


def default_colours_button(scale):
    img = Image.new('RGBA', (13 * scale, 13 * scale), (0, 0, 0, 0))
    d = ImageDraw.Draw(img)
    d.rectangle([4 * scale, 4 * scale, 12 * scale, 12 * scale], fill=(255, 255, 255, 255), outline=(40, 40, 40, 255))
    d.rectangle([0, 0, 8 * scale, 8 * scale], fill=(0, 0, 0, 255))
    return img


def triangle(scale):
    img = Image.new('RGBA', (5 * scale, 5 * scale), (0, 0, 0, 0))
    ImageDraw.Draw(img).polygon([(4 * scale, 0), (4 * scale, 4 * scale), (0, 4 * scale)], fill=(30, 30, 30, 255))
    return img


def toolbox_images():
    def save(img1, img2, name):
        img1.save(os.path.join(IMAGES, name + '.png'))
        img2.save(os.path.join(IMAGES, name + '@2x.png'))
    for name, shapes in sorted(TOOL_GLYPHS.items()):
        save(tool_glyph(shapes, 1), tool_glyph(shapes, 2), 'Tool_' + name)
    for shape in ('Left', 'Right', 'Bordered', 'WholeBordered'):
        for pressed in (False, True):
            name = 'Tools_%s_Button_%s' % (shape, 'Pressed' if pressed else 'Normal')
            save(tool_button(shape, pressed, 1), tool_button(shape, pressed, 2), name)
    save(triangle(1), triangle(2), 'Tools_Triangle')
    save(switcher_overlay(1), switcher_overlay(2), 'Colors')
    save(swap_button(1), swap_button(2), 'Swap_Colors')
    save(default_colours_button(1), default_colours_button(2), 'Default_Colors')
    balloon_top_and_arrows()


def balloon_top_and_arrows():
    # The balloon's top row mirrors its bottom row; the arrows are triangles of its fill
    # with the edge colour along their two outer sides, 9 points wide (the margin).
    for scale, suffix in ((1, ''), (2, '@2x')):
        for side in ('Left', 'Center', 'Right'):
            bottom = Image.open(os.path.join(IMAGES, 'H_Baloon_Bottom_%s%s.png' % (side, suffix)))
            bottom.transpose(Image.FLIP_TOP_BOTTOM).save(os.path.join(IMAGES, 'H_Baloon_Top_%s%s.png' % (side, suffix)))
        fill = Image.open(os.path.join(IMAGES, 'H_Baloon_Fill%s.png' % suffix)).convert('RGBA').getpixel((0, 0))
        edge = Image.open(os.path.join(IMAGES, 'H_Baloon_Left_Center%s.png' % suffix)).convert('RGBA').getpixel((0, 0))
        w, h = 10 * scale, 18 * scale
        for name, tip in (('LeftArrow', 0), ('RightArrow', w - 1)):
            img = Image.new('RGBA', (w, h), (0, 0, 0, 0))
            d = ImageDraw.Draw(img)
            base = w - 1 - tip
            d.polygon([(tip, h // 2), (base, 0), (base, h - 1)], fill=fill)
            d.line([(base, 0), (tip, h // 2), (base, h - 1)], fill=edge, width=scale)
            img.save(os.path.join(IMAGES, 'H_Baloon_%s%s.png' % (name, suffix)))


def file_list_pieces():
    """The file list palette's frame round the black middle of the dark tables: a dark
    title band on top (its corners rounded), thin dark edges and a bottom band that
    leaves room for the resize knob."""
    edge, fill = (24, 24, 24, 250), (0, 0, 0, 250)
    title = [(70, 70, 70, 250)] * 2 + [(46, 46, 46, 250)] * 16 + [(30, 30, 30, 250)] * 2
    bottom = [fill] * 10 + [edge] * 2
    images = {
        'FileListTopLeft': lambda s: kit_fill(10, 20, title, s, 'tl'),
        'FileListTopMiddle': lambda s: kit_fill(10, 20, title, s),
        'FileListTopRight': lambda s: kit_fill(10, 20, title, s, 'tr'),
        'FileListLeftMiddle': lambda s: kit_columns(4, 4, [edge] * 2 + [fill] * 2, s),
        'FileListRightMiddle': lambda s: kit_columns(4, 4, [fill] * 2 + [edge] * 2, s),
        'FileListBottomLeft': lambda s: kit_fill(10, 12, bottom, s, 'bl'),
        'FileListBottomMiddle': lambda s: kit_fill(10, 12, bottom, s),
        'FileListBottomRight': lambda s: kit_fill(10, 12, bottom, s, 'br'),
    }
    for name, make in sorted(images.items()):
        make(1).save(os.path.join(IMAGES, name + '.png'))
        make(2).save(os.path.join(IMAGES, name + '@2x.png'))


def folder_icons():
    """The icons of three logical folders of the browser, as icon families: "Versions", a
    stack of three pages with a clock face on the front one, "SearchResults", a list of
    files under a magnifier, and "camera", a camera with its lens. Drawn at 1024 points;
    the family holds the smaller sizes too."""
    n = 1024

    def versions():
        img = Image.new('RGBA', (n, n), (0, 0, 0, 0))
        d = ImageDraw.Draw(img)
        for k, tone in enumerate(((170, 170, 176, 255), (200, 200, 206, 255), (246, 246, 250, 255))):
            x0, y0 = 150 + 70 * k, 110 + 60 * k
            d.rounded_rectangle([x0, y0, x0 + 560, y0 + 700], 40, fill=tone, outline=(90, 90, 100, 255), width=14)
        cx, cy, r = 570, 610, 190
        d.ellipse([cx - r, cy - r, cx + r, cy + r], fill=(255, 255, 255, 255), outline=(50, 90, 160, 255), width=28)
        d.line([(cx, cy), (cx, cy - 130)], fill=(40, 40, 50, 255), width=30)
        d.line([(cx, cy), (cx + 95, cy + 50)], fill=(40, 40, 50, 255), width=30)
        return img

    def search_results():
        img = Image.new('RGBA', (n, n), (0, 0, 0, 0))
        d = ImageDraw.Draw(img)
        d.rounded_rectangle([170, 120, 790, 900], 40, fill=(246, 246, 250, 255), outline=(90, 90, 100, 255), width=14)
        for k in range(6):
            y = 220 + 110 * k
            d.rectangle([240, y, 300, y + 50], fill=(70, 120, 190, 255))
            d.rectangle([340, y + 10, 700, y + 40], fill=(150, 150, 160, 255))
        cx, cy, r = 560, 560, 190
        d.line([(cx + 120, cy + 120), (cx + 330, cy + 330)], fill=(60, 60, 66, 255), width=70)
        d.ellipse([cx - r, cy - r, cx + r, cy + r], fill=(210, 230, 255, 150), outline=(60, 60, 66, 255), width=40)
        return img

    def camera():
        img = Image.new('RGBA', (n, n), (0, 0, 0, 0))
        d = ImageDraw.Draw(img)
        d.rounded_rectangle([330, 230, 560, 330], 30, fill=(60, 60, 66, 255))
        d.rounded_rectangle([110, 290, 914, 800], 70, fill=(72, 72, 78, 255), outline=(30, 30, 34, 255), width=16)
        d.ellipse([330, 360, 694, 724], fill=(30, 30, 34, 255), outline=(190, 190, 196, 255), width=24)
        d.ellipse([420, 450, 604, 634], fill=(40, 80, 140, 255))
        d.ellipse([470, 480, 530, 540], fill=(220, 230, 255, 255))
        d.ellipse([760, 340, 840, 400], fill=(240, 200, 60, 255))
        return img

    versions().save(os.path.join(RESOURCES, 'Versions.icns'), format='ICNS')
    search_results().save(os.path.join(RESOURCES, 'SearchResults.icns'), format='ICNS')
    camera().save(os.path.join(RESOURCES, 'camera.icns'), format='ICNS')


def main():
    os.makedirs(OUT, exist_ok=True)
    os.makedirs(IMAGES, exist_ok=True)
    for name, shapes in sorted(CURSORS.items()):
        draw(shapes, 1).save(os.path.join(OUT, name + '.png'))
        draw(shapes, 2).save(os.path.join(OUT, name + '@2x.png'))
    for name, make in sorted(IMAGE_TILES.items()):
        make(1).save(os.path.join(IMAGES, name + '.png'))
        make(2).save(os.path.join(IMAGES, name + '@2x.png'))
    kit_images()
    batch_images()
    default_layer().save(os.path.join(RESOURCES, 'DefaultLayerImage.tiff'), compression='tiff_deflate')
    make_image_view_handles()
    make_level_sliders()
    make_rating_marks()
    browser_cell_images()
    film_button_images()
    toolbox_images()
    file_list_pieces()
    folder_icons()


if __name__ == '__main__':
    main()
