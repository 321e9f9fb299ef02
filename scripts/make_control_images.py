#!/usr/bin/python3
"""Draws the pictures of the drawn controls into Resources/Controls, each at 1x and at 2x
(name@2x.png):
  the colour ramps of the adjustment sliders (clrline_*), computed here once so that no
  control builds a gradient while it draws, the plain bar, the frame over a ramp, the
  tick marks and the knobs;
  the bezel pieces of the gray, dark, blue and green looks and of the adjustments look
  (buttons, pop-ups, fields, segmented controls, check boxes and radio buttons), one
  picture per piece and state.

Every bezel's middle piece and every stretched image's middle is the same from column to
column (it varies only from row to row), so that stretching it gives the same pixels at
any width; caps carry a mark of their own so that a cap drawn at the wrong place shows.

Run from the repository root with Debian's Python (it has Pillow):
    /usr/bin/python3 scripts/make_control_images.py
"""
import colorsys
import os
from PIL import Image, ImageDraw

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'Resources', 'Controls')

STATE_TONES = {
    'normal': (92, 92, 92, 255), 'pressed': (58, 58, 58, 255), 'disabled': (92, 92, 92, 120),
    'active': (47, 109, 181, 255), 'hover': (120, 120, 120, 255), 'pressedInactive': (40, 70, 110, 160),
}


def save(name, image1, image2):
    image1.save(os.path.join(OUT, name + '.png'))
    image2.save(os.path.join(OUT, name + '@2x.png'))


def shade(tone, row, rows):
    """The tone lightened towards the top row, darkened towards the bottom one."""
    r, g, b, a = tone
    k = 1.25 - 0.5 * row / max(1, rows - 1)
    return (min(255, int(r * k)), min(255, int(g * k)), min(255, int(b * k)), a)


def rows_image(w, h, tone, scale, mark=None):
    """A picture whose columns are all alike; mark (x0, x1) in points paints a light band
    of those columns, so a cap differs from a fill."""
    image = Image.new('RGBA', (w * scale, h * scale), (0, 0, 0, 0))
    px = image.load()
    for y in range(h * scale):
        c = shade(tone, y, h * scale)
        for x in range(w * scale):
            px[x, y] = c
    if mark:
        for y in range(h * scale):
            for x in range(mark[0] * scale, mark[1] * scale):
                px[x, y] = (230, 230, 230, tone[3])
    return image


def bezel(name, w, h, tone, mark=None):
    save(name, rows_image(w, h, tone, 1, mark), rows_image(w, h, tone, 2, mark))


def sliced(name, w, h, side, tone):
    """One picture with caps of width side at both ends (marked) and a plain middle."""
    def make(scale):
        image = rows_image(w, h, tone, scale)
        px = image.load()
        for y in range(h * scale):
            for x in list(range(side * scale)) + list(range((w - side) * scale, w * scale)):
                px[x, y] = (220, 220, 220, tone[3])
        return image
    save(name, make(1), make(2))


def disc(name, size, fill, ring=(20, 20, 20, 255), inner=None):
    def make(scale):
        image = Image.new('RGBA', (size * scale, size * scale), (0, 0, 0, 0))
        d = ImageDraw.Draw(image)
        d.ellipse((0, 0, size * scale - 1, size * scale - 1), fill=fill, outline=ring, width=scale)
        if inner:
            m = size * scale // 3
            d.ellipse((m, m, size * scale - 1 - m, size * scale - 1 - m), fill=inner)
        return image
    save(name, make(1), make(2))


def drop(name, w, h, fill):
    def make(scale):
        image = Image.new('RGBA', (w * scale, h * scale), (0, 0, 0, 0))
        d = ImageDraw.Draw(image)
        d.polygon([(0, 0), (w * scale - 1, 0), (w * scale - 1, (h - 4) * scale),
                   ((w * scale - 1) / 2, h * scale - 1), (0, (h - 4) * scale)], fill=fill, outline=(20, 20, 20, 255))
        return image
    save(name, make(1), make(2))


def ramp(name, colour_at, w=121, h=6):
    def make(scale):
        width = w * scale
        image = Image.new('RGBA', (width, h * scale))
        px = image.load()
        for x in range(width):
            r, g, b = colour_at(x / (width - 1))
            for y in range(h * scale):
                px[x, y] = (int(round(r * 255)), int(round(g * 255)), int(round(b * 255)), 255)
        return image
    save(name, make(1), make(2))


def mix(a, b, t):
    return tuple(a[i] + (b[i] - a[i]) * t for i in range(3))


def sliders():
    ramp('clrline_hue', lambda t: colorsys.hsv_to_rgb(t, 1, 1))
    ramp('clrline_bright', lambda t: (t, t, t))
    ramp('clrline_sat', lambda t: mix((0.5, 0.5, 0.5), (1, 0, 0), t))
    ramp('clrline_gray', lambda t: (t, t, t))
    ramp('clrline_blnc_1', lambda t: mix((1, 0, 1), (0, 1, 0), t))  # magenta to green
    ramp('clrline_blnc_2', lambda t: mix((0, 1, 1), (1, 0, 0), t))  # cyan to red
    ramp('clrline_blnc_3', lambda t: mix((1, 1, 0), (0, 0, 1), t))  # yellow to blue
    sliced('plainbar', 40, 5, 2, (70, 70, 70, 255))
    sliced('colorbar_mask', 40, 9, 3, (0, 0, 0, 90))
    bezel('plainbar_div_tall', 1, 5, (200, 200, 200, 255))
    bezel('plainbar_div_short', 1, 3, (200, 200, 200, 255))
    for suffix, fill in (('', (235, 235, 235, 255)), ('_pressed', (180, 180, 180, 255)), ('_inact', (150, 150, 150, 255))):
        disc('hndl_crcl' + suffix, 13, fill)
        drop('hndl_drop' + suffix, 11, 14, fill)
        drop('hndl_drop_black' + suffix, 11, 14, tuple(c // 5 for c in fill[:3]) + (255,))
        drop('hndl_drop_grey' + suffix, 11, 14, tuple(c // 2 for c in fill[:3]) + (255,))
    for size, h in (('Small', 5), ('Mini', 4)):
        bezel('GraySlider%sMiddle' % size, 4, h, (40, 40, 40, 255))
    bezel('GraySliderSmallLeft', 3, 5, (40, 40, 40, 255), (0, 1))
    bezel('GraySliderSmallRight', 3, 5, (40, 40, 40, 255), (2, 3))
    bezel('GraySliderMiniLeftRight', 2, 4, (40, 40, 40, 255), (0, 1))
    disc('GraySliderSmallKnoobNormal', 12, (210, 210, 210, 255))
    disc('GraySliderSmallKnoobDisable', 12, (130, 130, 130, 255))
    drop('GraySliderSmallKnoobDeterminedNormal', 11, 14, (210, 210, 210, 255))
    drop('GraySliderSmallKnoobDeterminedDisable', 11, 14, (130, 130, 130, 255))
    disc('GraySliderMiniKnoobNormal', 9, (210, 210, 210, 255))
    disc('GraySliderMiniKnoobDisable', 9, (130, 130, 130, 255))
    disc('Angle-control', 24, (70, 70, 70, 255))
    disc('Angle-control-dsbl', 24, (70, 70, 70, 120))
    disc('Angle-control-indicator', 4, (240, 240, 240, 255), ring=(240, 240, 240, 255))
    disc('Angle-control-indicator-dsbl', 4, (150, 150, 150, 255), ring=(150, 150, 150, 255))
    disc('Rotate_Circle', 32, (70, 70, 70, 255))
    disc('Rotate_Dot', 6, (240, 240, 240, 255), ring=(240, 240, 240, 255))


def three_part(prefix, states, h, cap=4, left='Left', middle='Middle', right='Right', sep='_'):
    for word, tone in states:
        bezel(prefix + left + sep + word, cap, h, tone, (0, 1))
        bezel(prefix + middle + sep + word, 4, h, tone)
        bezel(prefix + right + sep + word, cap, h, tone, (cap - 1, cap))


def buttons():
    t = STATE_TONES
    gray = [('Normal', t['normal']), ('Pressed', t['pressed']), ('Disable', t['disabled'])]
    three_part('GraySegmentedControl_', gray + [('Active', t['active'])], 20)
    bezel('GraySegmentedControl_Separator', 1, 20, (20, 20, 20, 255))
    bezel('GraySegmentedControl_Separator_Disable', 1, 20, (20, 20, 20, 120))
    three_part('RButton_', gray, 18, cap=6)
    for word, tone in gray + [('Active', t['active'])]:
        bezel('GraySquareButton_' + word, 6, 6, tone)
    # The adjustments look: one picture per state with 2-point caps.
    for base in ('bttn', 'savebttn', 'applbttn', 'rvrtbttn', 'txtfield'):
        for suffix, tone in (('', t['normal']), ('_inact', t['disabled']), ('_hover', t['hover']),
                             ('_pressed', t['pressed']), ('_act', t['active'])):
            if base == 'txtfield' and suffix in ('_hover', '_pressed'):
                continue
            if base != 'txtfield' and suffix == '_act':
                continue
            sliced(base + suffix, 20, 22 if base != 'txtfield' else 19, 2, tone)
    for base in ('toolwhite', 'toolcrop', 'toolstrghtn', 'lock_shut', 'lock_opn', 'arrw_side', 'arrw_dwn', 'rvrt'):
        for suffix, fill in (('', (225, 225, 225, 255)), ('_inact', (140, 140, 140, 255)),
                             ('_hover', (250, 250, 250, 255)), ('_pressed', (170, 170, 170, 255))):
            if base in ('lock_shut', 'lock_opn', 'arrw_side', 'arrw_dwn', 'rvrt') and suffix == '_pressed':
                continue
            disc(base + suffix, 14, fill, inner=(60, 60, 60, 255))
    # Check boxes and radio buttons.
    for size, box in (('Small', 14), ('Mini', 11)):
        for state, fill in (('Pressed', (160, 160, 160, 255)), ('Normal', (220, 220, 220, 255)),
                            ('Disable', (220, 220, 220, 120))):
            for value, inner in (('On', (30, 30, 30, 255)), ('Off', None), ('Mixed', (110, 110, 110, 255))):
                mark(('CB_%s_%s_%s') % (size, state, value), box, fill, inner, value == 'Mixed')
                if value != 'Mixed':
                    disc('RB_%s_%s_%s' % (size, state, value), box, fill, inner=inner)
    for state, fill in (('prsd', (160, 160, 160, 255)), ('active', (220, 220, 220, 255)),
                        ('disabled', (220, 220, 220, 120))):
        for value, inner in (('on', (30, 30, 30, 255)), ('off', None)):
            mark('Checkmark-%s-%s' % (state, value), 14, fill, inner, False)
            disc('Radio-bttn-%s-%s' % (state, value), 14, fill, inner=inner)
    for name, fill, inner in (('chckbox_chckd', (220, 220, 220, 255), (30, 30, 30, 255)),
                              ('chckbox_chckd_pressed', (160, 160, 160, 255), (30, 30, 30, 255)),
                              ('chckbox_chckd_inact', (220, 220, 220, 120), (30, 30, 30, 120)),
                              ('chckbox', (220, 220, 220, 255), None),
                              ('chckbox_pressed', (160, 160, 160, 255), None),
                              ('chckbox_inact', (220, 220, 220, 120), None)):
        mark(name, 14, fill, inner, False)
    # The two-segment look of the adjustments panels.
    for side in ('left', 'rght'):
        for suffix, tone in (('', t['normal']), ('_hover', t['hover']), ('_pressed', t['pressed']),
                             ('_pressed_inact', t['pressedInactive'])):
            sliced('dbl_%s%s' % (side, suffix), 20, 20, 2, tone)
    sliced('dbl_inact', 20, 20, 2, t['disabled'])
    for name, fill in (('arws_list', (230, 230, 230, 255)), ('arws_list_inact', (140, 140, 140, 255))):
        arrows(name, fill)
    bezel('BlackSCNormal', 6, 22, (20, 20, 20, 255))
    bezel('BlackSCPressed', 6, 22, (60, 60, 60, 255))
    bezel('BlackSCSeparator', 1, 22, (90, 90, 90, 255))


def mark(name, size, fill, inner, dash):
    def make(scale):
        image = Image.new('RGBA', (size * scale, size * scale), (0, 0, 0, 0))
        d = ImageDraw.Draw(image)
        d.rectangle((0, 0, size * scale - 1, size * scale - 1), fill=fill, outline=(20, 20, 20, 255), width=scale)
        if inner and dash:
            d.rectangle((3 * scale, size * scale // 2 - scale, size * scale - 1 - 3 * scale, size * scale // 2 + scale - 1),
                        fill=inner)
        elif inner:
            d.line([(3 * scale, size * scale // 2), (size * scale // 2, size * scale - 4 * scale),
                    (size * scale - 3 * scale, 3 * scale)], fill=inner, width=2 * scale)
        return image
    save(name, make(1), make(2))


def arrows(name, fill):
    def make(scale):
        image = Image.new('RGBA', (7 * scale, 10 * scale), (0, 0, 0, 0))
        d = ImageDraw.Draw(image)
        d.polygon([(0, 4 * scale), (3.5 * scale, 0), (7 * scale, 4 * scale)], fill=fill)
        d.polygon([(0, 6 * scale), (3.5 * scale, 10 * scale), (7 * scale, 6 * scale)], fill=fill)
        return image
    save(name, make(1), make(2))


def fields_and_popups():
    t = STATE_TONES
    gray = [('Normal', t['normal']), ('Pressed', t['pressed']), ('Disable', t['disabled'])]
    for size, h in (('Small', 19), ('Mini', 16)):
        three_part('GrayPopup_%s_' % size, gray, h, cap=5)
        for word, tone in gray:
            bezel('GrayCombo_%s_Right_%s' % (size, word), 16, h, tone, (15, 16))
        three_part('GrayTextField_%s_' % size, gray[:1] + gray[2:], h, cap=3)
    three_part('DarkGrayPopup_', gray, 20, cap=5)
    for name in ('Top_Left', 'Top_Right', 'Bottom_Left', 'Bottom_Right'):
        bezel('GrayColorWell_' + name, 3, 3, (30, 30, 30, 255), (0, 1))
    for name in ('Top_Center', 'Bottom_Center'):
        bezel('GrayColorWell_' + name, 2, 3, (30, 30, 30, 255))
    for name in ('Left_Center', 'Right_Center'):
        bezel('GrayColorWell_' + name, 3, 2, (30, 30, 30, 255))
    bezel('Color-pallete-left', 4, 26, (30, 30, 30, 255), (0, 1))
    bezel('Color-pallete-center', 4, 26, (30, 30, 30, 255))
    bezel('Color-pallete-right', 4, 26, (30, 30, 30, 255), (3, 4))


def blue_pieces():
    for word, tone in (('Nrml', (47, 109, 181, 255)), ('Dsbl', (47, 109, 181, 110)), ('Over', (70, 135, 210, 255)),
                       ('Prsd', (30, 75, 130, 255))):
        bezel('Button-Blue-%s-Left' % word, 5, 24, tone, (0, 1))
        bezel('Button-Blue-%s-Center' % word, 4, 24, tone)
        bezel('Button-Blue-%s-Right' % word, 5, 24, tone, (4, 5))


def arrow_piece(name, w, h, fill, up, mark=None):
    """A stepper piece: a plain field of the fill with a pale arrow pointing up or down,
    and optionally a light band across the given rows in points, so that halves differ."""
    def make(scale):
        image = Image.new('RGBA', (w * scale, h * scale), fill)
        d = ImageDraw.Draw(image)
        cx, cy, r = w * scale / 2, h * scale / 2, min(w, h) * scale / 4
        tip, base = (cy - r, cy + r) if up else (cy + r, cy - r)
        d.polygon([(cx - r, base), (cx + r, base), (cx, tip)], fill=(235, 235, 235, fill[3]))
        if mark:
            d.rectangle((0, mark[0] * scale, w * scale - 1, mark[1] * scale - 1), fill=(200, 90, 40, fill[3]))
        return image
    save(name, make(1), make(2))


def steppers_and_switches():
    t = STATE_TONES
    tones = (('Normal', t['normal']), ('Pressed', t['pressed']), ('Disable', t['disabled']))
    for size, w, top, bottom in (('Small', 11, 9, 10), ('Mini', 9, 7, 8)):
        for word, tone in tones:
            arrow_piece('GrayStepper_%s_Top_%s' % (size, word), w, top, tone, True)
            arrow_piece('GrayStepper_%s_Bottom_%s' % (size, word), w, bottom, tone, False)
    # Whole-stepper pictures: the pressed half carries a band so that the halves differ.
    for name, tone, band in (('Stepper_Normal', t['normal'], None), ('Stepper_Top', t['pressed'], (0, 9)),
                             ('Stepper_Bottom', t['pressed'], (10, 19))):
        arrow_piece(name, 11, 19, tone, True, band)
    for name, tone, band in (('Clicker-nrml', t['normal'], None), ('Clicker-nrml-up', t['pressed'], (0, 12)),
                             ('Clicker-nrml-down', t['pressed'], (12, 24)), ('Clicker-dsbl', t['disabled'], None)):
        arrow_piece(name, 13, 24, tone, True, band)
    # The switch from on (1) to off (5): a knob sliding from right to left over a track
    # turning from blue to gray.
    for k in range(1, 6):
        f = (k - 1) / 4
        track = tuple(int(a + (b - a) * f) for a, b in zip((47, 109, 181), (92, 92, 92))) + (255,)
        def make(scale, f=f, track=track):
            w, h = 30 * scale, 16 * scale
            image = Image.new('RGBA', (w, h), (0, 0, 0, 0))
            d = ImageDraw.Draw(image)
            d.rounded_rectangle((0, 0, w - 1, h - 1), radius=h // 2, fill=track)
            x = int((w - h) * (1 - f))
            d.ellipse((x, 0, x + h - 1, h - 1), fill=(240, 240, 240, 255), outline=(20, 20, 20, 255))
            return image
        save('switch_pos%d' % k, make(1), make(2))


def three_part_family():
    """The older three-part look: toolbar buttons, their pop-up and the zoom slider."""
    t = STATE_TONES
    for word, tone in (('Normal', t['normal']), ('Pressed', t['pressed']), ('Inactive', t['disabled'])):
        bezel('Ho_Button_%s_left' % word, 4, 22, tone, (0, 1))
        bezel('Ho_Button_%s_Center' % word, 4, 22, tone)
        bezel('Ho_Button_%s_Right' % word, 4, 22, tone, (3, 4))
        bezel('Ho_Button_%s_Separ' % word, 1, 22, (20, 20, 20, tone[3]))
    for word, tone in (('Normal', t['normal']), ('Pressed', t['pressed']), ('Inactive', t['disabled'])):
        bezel('R_Popup_%s_Separ' % word, 2, 22, (20, 20, 20, tone[3]), (1, 2))
        bezel('R_Popup_%s_Right' % word, 16, 22, tone, (15, 16))
        if word != 'Inactive':
            bezel('R_Popup_%s_Center' % word, 4, 22, tone)
    bezel('H_SC_Inactive_Center', 4, 22, t['disabled'])
    for word, tone in (('Normal', t['normal']), ('Pressed', t['pressed']), ('Inactive', t['disabled'])):
        bezel('H_SC_%s_left' % word, 4, 22, tone, (0, 1))
        bezel('H_SC_%s_Right' % word, 18, 22, tone, (17, 18))
        if word != 'Inactive':
            bezel('H_SC_%s_Center' % word, 4, 22, tone)
    for word, tone in (('Normal', t['normal']), ('Pressed', t['pressed']), ('Disable', t['disabled'])):
        bezel('GrayCombo_Small_Left_' + word, 3, 19, tone, (0, 1))
        bezel('GrayCombo_Small_Middle_' + word, 4, 19, tone)
    for suffix, tone in (('', t['normal']), ('_act', t['active']), ('_inact', t['disabled'])):
        bezel('zoomtxtfield' + suffix, 3, 19, tone, (0, 1))
        bezel('zoomtxtfield%s_center' % suffix, 4, 19, tone)
    for suffix, tone in (('', t['normal']), ('_pressed', t['pressed']), ('_inact', t['disabled'])):
        bezel('zoombttn' + suffix, 15, 19, tone, (14, 15))
    three_part('DigitalPopup_Small_', [('Normal', t['normal']), ('Pressed', t['pressed']), ('Disable', t['disabled'])],
               17, cap=5)
    bezel('Zoom_slider_L', 3, 5, (40, 40, 40, 255), (0, 1))
    bezel('Zoom_slider_center', 4, 5, (40, 40, 40, 255))
    bezel('Zoom_slider_R', 3, 5, (40, 40, 40, 255), (2, 3))
    # An odd size, so that centring the knob needs rounding.
    arrow_piece('Zoom_slider_toddler', 9, 11, (225, 225, 225, 255), False)
    arrow_piece('Zoom_slider_toddler_pressed', 9, 11, (170, 170, 170, 255), False)


def tables():
    """The dark tables' row pictures and the outline's disclosure arrows."""
    bezel('FileListCenter', 4, 18, (0, 0, 0, 255))
    bezel('GrayTransparentTable', 4, 18, (24, 24, 24, 255))
    def triangle(points):
        def make(scale):
            image = Image.new('RGBA', (9 * scale, 9 * scale), (0, 0, 0, 0))
            ImageDraw.Draw(image).polygon([(x * scale, y * scale) for x, y in points], fill=(235, 235, 235, 255))
            return image
        return make
    down, side = triangle([(1, 2), (8, 2), (4.5, 7)]), triangle([(2, 1), (7, 4.5), (2, 8)])
    save('GrayArrow_Expanded', down(1), down(2))
    save('GrayArrow_Collapsed', side(1), side(2))


def scrollers():
    """The gray and silver scroll bars: knob pieces, tracks, arrows, end caps, corners."""
    t = STATE_TONES
    for look, tone in (('Gray', (60, 60, 60, 255)), ('Silver', (190, 190, 190, 255))):
        suffixes = [('', tone)] + ([('_Inactive', (150, 150, 150, 255))] if look == 'Silver' else [])
        for suffix, knob in suffixes:
            bezel('%sScrollerV_Knob_Top%s' % (look, suffix), 14, 6, knob, None)
            bezel('%sScrollerV_Knob_Middle%s' % (look, suffix), 14, 4, knob)
            bezel('%sScrollerV_Knob_Bottom%s' % (look, suffix), 14, 6, knob)
            bezel('%sScrollerH_Knob_Left%s' % (look, suffix), 6, 14, knob, (0, 1))
            bezel('%sScrollerH_Knob_Middle%s' % (look, suffix), 4, 14, knob)
            bezel('%sScrollerH_Knob_Right%s' % (look, suffix), 6, 14, knob, (5, 6))
        bezel('%sScrollerV_Middle' % look, 14, 4, (30, 30, 30, 255))
        bezel('%sScrollerH_Middle' % look, 4, 14, (30, 30, 30, 255))
        arrows_v = [('Bottom_UpB', True), ('Bottom_DownB', False), ('Top', True), ('Bottom', False)]
        arrows_h = [('Right_LeftB', True), ('Right_RightB', False), ('Left', True), ('Right', False)]
        for axis, names in (('V', arrows_v), ('H', arrows_h)):
            for base, up in names:
                variants = [('', t['normal']), ('_Pressed', t['pressed'])]
                if look == 'Silver':
                    variants.append(('_Inactive', t['disabled']))
                for suffix, fill in variants:
                    arrow_piece('%sScroller%s_%s%s' % (look, axis, base, suffix), 14, 14, fill, up)
                    if base.startswith(('Bottom_', 'Right_')) and (axis == 'V' or look == 'Silver'):
                        arrow_piece('%sScroller%s_%s%sInverted' % (look, axis, base, suffix), 14, 14, fill, not up)
        bezel('%sScrollerV_TopNoArrow' % look, 14, 14, t['normal'])
        bezel('%sScrollerV_TopNoArrowInverted' % look, 14, 14, t['normal'])
        bezel('%sScrollerH_LeftNoArrow' % look, 14, 14, t['normal'])
        if look == 'Silver':
            bezel('SilverScrollerH_LeftNoArrowInverted', 14, 14, t['normal'])
        bezel('%sScroller_Corner' % look, 14, 14, (80, 80, 80, 255))


def flow_scrollers():
    """The cover flow's scroller in its two looks: the slim slot (its ends, track and knob)
    and the slot with step arrows (normal and pressed). The names are the stored ones,
    the cut-off knob names of the arrow look included."""
    slot, knob = (40, 40, 40, 255), (150, 150, 150, 255)
    bezel('CF_Scroller_Left_Lion', 10, 20, slot, (0, 1))
    bezel('CF_Scroller_Right_Lion', 10, 20, slot, (9, 10))
    bezel('CF_Scroller_Middle_Lion', 4, 20, slot)
    bezel('CF_Scroller_Knoob_Left_Lion', 8, 16, knob, (0, 1))
    bezel('CF_Scroller_Knoob_Middle_Lion', 4, 16, knob)
    bezel('CF_Scroller_Knoob_Right_Lion', 8, 16, knob, (7, 8))
    for suffix, fill in (('normal', (70, 70, 70, 255)), ('Pressed', (35, 35, 35, 255))):
        arrow_piece('CF_Scroller_Left_' + suffix, 28, 16, fill, True)
        arrow_piece('CF_Scroller_Right_' + suffix, 28, 16, fill, False)
        bezel('CF_Scroller_Middle_' + suffix, 4, 16, (30, 30, 30, 255) if suffix == 'normal' else (20, 20, 20, 255))
    bezel('CF_Scroller_Knoob_Left_norma', 8, 16, knob, (0, 1))
    bezel('CF_Scroller_Knoob_Middle_nor', 4, 16, knob)
    bezel('CF_Scroller_Knoob_Right_norm', 8, 16, knob, (7, 8))


def browser_pieces():
    """The browser's dark-mode pieces: the gray resize grip of a scroll view's corner (a
    dark square with three light ridges) and the header tabs' separator and fills."""
    def grip(scale):
        image = Image.new('RGBA', (15 * scale, 15 * scale), (52, 52, 52, 255))
        d = ImageDraw.Draw(image)
        d.line([(0, 0), (0, 15 * scale - 1)], fill=(38, 38, 38, 255), width=scale)
        for x in (5, 8, 11):
            d.line([(x * scale, 4 * scale), (x * scale, 11 * scale)], fill=(120, 120, 120, 255), width=scale)
        return image
    save('GrayScroller_Resizer_Lion', grip(1), grip(2))
    bezel('BrowserHeaderCellDivider', 1, 20, (28, 28, 28, 255))
    bezel('BrowserHeaderCell', 4, 20, (66, 66, 66, 255))
    bezel('BrowserHeaderCellSelected', 4, 20, (40, 40, 40, 255))


def main():
    os.makedirs(OUT, exist_ok=True)
    for name in os.listdir(OUT):
        if name.endswith('.png'):
            os.remove(os.path.join(OUT, name))
    sliders()
    buttons()
    fields_and_popups()
    t = STATE_TONES
    bezel('Bttn-shuffle-left', 4, 29, t['normal'], (0, 1))
    bezel('Bttn-shuffle-center', 4, 29, t['normal'])
    bezel('Bttn-shuffle-right', 4, 29, t['normal'], (3, 4))
    for prefix, tone in (('GreenButton_', (72, 150, 20, 255)), ('GreenButtonP_', (50, 110, 10, 255))):
        bezel(prefix + 'Left', 5, 22, tone, (0, 1))
        bezel(prefix + 'Middle', 4, 22, tone)
        bezel(prefix + 'Right', 5, 22, tone, (4, 5))
    for suffix, fill in (('Pressed', (170, 170, 170, 255)), ('Over', (250, 250, 250, 255)), ('Normal', (225, 225, 225, 255))):
        disc('Icon_Srap_' + suffix, 16, fill, inner=(60, 60, 60, 255))
    disc('Prefs_pressed', 16, (170, 170, 170, 255))
    blue_pieces()
    steppers_and_switches()
    three_part_family()
    tables()
    scrollers()
    flow_scrollers()
    browser_pieces()


if __name__ == '__main__':
    main()
