"""The Camera Raw pane's development brightness scales what the raw developer makes. In
the real Preferences window the decoder set to "Always the Raw Developer" and its import
dialog turned off, a Bayer DNG opened through File > Open develops at the default
brightness (shown 1.00); 0.5 typed and OK, the same file opened again develops at half
the light: Pillow reads both saved PNGs, and over the pixels the first did not clip, the
mean of the second, taken back through the developer's BT.709 curve to linear light, is
half that of the first."""

import os
import shutil

import numpy
from PIL import Image

from convert_develop_raw_journey import bayer_dng
from journey import Session, full_size, is_checked, main, open_through_file_menu, save_as, text, type_into, wait_until
from preferences_sections_journey import (PAGES, change_setting, find_setting, launch_over_plain_picture,
                                          open_preferences)

DECODER = "Decoder:"
BRIGHTNESS = "Development brightness:"
DIALOG = "Show the raw import dialog"
DARKER = 0.5


def linear(path):
    """The saved picture's light: its 8-bit levels through the inverse of the BT.709 curve
    the developer writes with."""
    with Image.open(path) as im:
        v = numpy.asarray(im.convert("RGB")).astype(float) / 255
    return numpy.where(v < 0.081, v / 4.5, ((v + 0.099) / 1.099) ** (1 / 0.45)), v


def set_brightness(s, win, value, shown):
    open_preferences(s, win)
    field = find_setting(s, "field", BRIGHTNESS)
    type_into(s, s.wait_window(PAGES), field, value)
    wait_until(lambda: text(field).replace(",", "") == shown, 10, "the brightness to show %s" % shown)
    s.press(s.wait_control(PAGES, name="OK", role="push button"))
    s.wait_no_window(PAGES)


def journey():
    width, height = (1200, 800) if full_size() else (128, 96)
    with Session(accessibility=True) as s:
        raw = os.path.join(s.work, "cam.dng")
        # The raw developer takes this DNG by its camera name.
        bayer_dng(raw, width, height, "FC300X")
        again = os.path.join(s.work, "again.dng")
        shutil.copy(raw, again)
        _, win = launch_over_plain_picture(s)

        open_preferences(s, win)
        decoder = find_setting(s, "menu", DECODER)
        change_setting(s, "menu", decoder, "Always the Raw Developer", keys=("Down", "Down"))
        dialog = find_setting(s, "switch", DIALOG)
        assert is_checked(dialog), "the raw import dialog is off before it was turned off"
        change_setting(s, "switch", dialog, False)
        field = find_setting(s, "field", BRIGHTNESS)
        assert text(field).replace(",", "") == "1.00", "the brightness shows %r, not its default" % text(field)
        s.press(s.wait_control(PAGES, name="OK", role="push button"))
        s.wait_no_window(PAGES)

        first = open_through_file_menu(s, win, raw, r"^cam\.dng")
        plain, plain_levels = linear(save_as(s, first, "default.png"))
        set_brightness(s, first, str(DARKER), "%.2f" % DARKER)
        second = open_through_file_menu(s, first, again, r"^again\.dng")
        darker, _ = linear(save_as(s, second, "darker.png"))

        assert darker.shape == plain.shape, (darker.shape, plain.shape)
        kept = plain_levels < 250 / 255
        assert kept.mean() > 0.3, "the default development clips %.0f%% of its samples" % (100 - 100 * kept.mean())
        ratio = darker[kept].mean() / plain[kept].mean()
        assert abs(ratio - DARKER) < 0.05, "brightness %.1f developed %.3f times the default's light, not %.1f" % (
            DARKER, ratio, DARKER)
        print("brightness %.1f developed %.3f times the light of the default 1.0" % (DARKER, ratio))


if __name__ == "__main__":
    main(journey)
