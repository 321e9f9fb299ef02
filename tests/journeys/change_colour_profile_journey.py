"""Colour profiles of an image. With the preference to ask, opening a picture without a
profile shows the assign dialog, where sRGB is chosen. Image > Change Colour Profile… then
converts it to the installed profile compatible with Adobe RGB: OK stays greyed while the
picture's own profile is chosen; the file saved afterwards carries the new profile
(Pillow's ImageCms reads its name) and its pixels are LittleCMS's conversion of the
original within 1; Undo brings the original pixels and the sRGB profile back."""

import io
import os
import plistlib
import subprocess
import sys

from journey import (SKIP, Session, full_size, idle_before, is_enabled, main, require_tools, save_as, under_ci,
                     wait_until)

SRGB = "/usr/share/color/icc/sRGB.icc"
WIDE = "/usr/share/color/icc/compatibleWithAdobeRGB1998.icc"


def settled_tiff(path):
    return subprocess.run(["identify", path], capture_output=True).returncode == 0


def journey():
    require_tools("identify")
    missing = [p for p in (SRGB, WIDE) if not os.path.exists(p)]
    if missing:
        print("missing profiles: " + ", ".join(missing) + " (scripts/install-deps.sh installs icc-profiles-free)")
        sys.exit(1 if under_ci() else SKIP)
    from PIL import Image, ImageCms, ImageChops
    width, height = (1200, 800) if full_size() else (240, 160)
    with Session(accessibility=True) as s:
        picture = os.path.join(s.work, "plain.tif")
        original = Image.radial_gradient("L").resize((width, height))
        rgb = Image.merge("RGB", (original, original.transpose(Image.Transpose.FLIP_LEFT_RIGHT),
                                  Image.linear_gradient("L").resize((width, height))))
        rgb.save(picture)
        # The preference to ask for a profile when a picture has none.
        prefs = os.path.join(s.home, ".config", "Ordalith")
        os.makedirs(prefs, exist_ok=True)
        with open(os.path.join(prefs, "com.quenbright.ordalith9.plist"), "wb") as f:
            plistlib.dump({"default profile mode": 1}, f)

        s.launch(picture)
        assign = s.wait_window("^Assign Colour Profile$")
        s.choose_typed(s.wait_control(assign, name="^None$", role="combo box"), "sRGB", "sRGB")
        s.wait_control(assign, name="^sRGB$", role="combo box")
        s.press(s.wait_control(assign, name="OK", role="push button"))
        s.wait_no_window("^Assign Colour Profile$")
        win = s.wait_window(r"^plain\.tif")
        s.activate(win)
        s.menu(win, "Image", "Change Colour Profile…")
        dialog = s.wait_window("^Change Colour Profile$")
        ok = s.wait_control(dialog, name="OK", role="push button")
        # The picture's own profile is chosen first: nothing to convert yet.
        assert not is_enabled(ok), "OK enabled for the picture's own profile"
        popup = s.wait_control(dialog, name="^sRGB$", role="combo box")
        s.choose_typed(popup, "Compatible", r"Compatible with Adobe RGB \(1998\)")
        s.wait_control(dialog, name=r"Compatible with Adobe RGB \(1998\)", role="combo box")
        wait_until(lambda: is_enabled(s.wait_control(dialog, name="OK", role="push button")), 30, "OK to be enabled")
        s.press(s.wait_control(dialog, name="OK", role="push button"))
        s.wait_no_window("^Change Colour Profile$")

        converted = save_as(s, win, "converted.tif")
        wait_until(lambda: settled_tiff(converted), 60, "the converted file",
                   doomed=idle_before(s, lambda: settled_tiff(converted), "the converted file"))
        with Image.open(converted) as im:
            icc = im.info.get("icc_profile")
            assert icc, "no profile in the saved file"
            name = ImageCms.getProfileDescription(ImageCms.ImageCmsProfile(io.BytesIO(icc))).strip()
            assert name == "Compatible with Adobe RGB (1998)", name
            got = im.convert("RGB")
        expected = ImageCms.profileToProfile(rgb, SRGB, WIDE, renderingIntent=ImageCms.Intent.RELATIVE_COLORIMETRIC,
                                             outputMode="RGB")
        worst = max(hi for _, hi in ImageChops.difference(got, expected).getextrema())
        assert worst <= 1, worst

        s.activate(win)
        s.key(win, "ctrl+z")
        back = save_as(s, win, "back.tif")
        wait_until(lambda: settled_tiff(back), 60, "the file after undo",
                   doomed=idle_before(s, lambda: settled_tiff(back), "the file after undo"))
        with Image.open(back) as im:
            name = ImageCms.getProfileDescription(ImageCms.ImageCmsProfile(io.BytesIO(im.info["icc_profile"]))).strip()
            assert name == "sRGB", name
            worst = max(hi for _, hi in ImageChops.difference(im.convert("RGB"), rgb).getextrema())
            assert worst == 0, worst


if __name__ == "__main__":
    main(journey)
