"""Two profile functions in one batch, in the real add-function dialog: Merge Profile into
Image (no setting), then Change Color Profile with a profile chosen in the file dialog
(default none): the installed L* RGB profile. The sources are camera-size pictures of
seeded noise carrying the profile compatible with Adobe RGB, opened with colour matching
switched off in the preferences (a batch otherwise matches a picture's profile as it
opens it, and the merge finds none left). Pillow reads the outputs and
its ImageCms (LittleCMS) checks them by the plain definitions: the merge matches the
pixels from the embedded profile into the pixel buffer's sRGB and drops the profile, so
the change that follows has nothing to convert from and assigns its profile: every output
carries the L* RGB profile over the sRGB match of the source. Without the merge the
change converts from Adobe RGB to L* RGB; without the change the output has no profile."""

import io
import os
import plistlib
import sys

import numpy as np
from PIL import Image, ImageChops, ImageCms

from batch_geometry_marks_journey import add_dialog, add_function, choose_file, gradient_batch, run_batch, use_batch_as_png
from journey import SKIP, Session, full_size, main, require_tools, under_ci, wait_until

COUNT = 6 if full_size() else 3
SIZE = (3000, 2000) if full_size() else (640, 480)
SRGB = "/usr/share/color/icc/sRGB.icc"
WIDE = "/usr/share/color/icc/compatibleWithAdobeRGB1998.icc"
LSTAR = "/usr/share/color/icc/LStar-RGB.icc"


def description(icc):
    return ImageCms.getProfileDescription(ImageCms.ImageCmsProfile(io.BytesIO(icc))).strip()


def journey():
    require_tools("xdotool")
    missing = [p for p in (SRGB, WIDE, LSTAR) if not os.path.exists(p)]
    if missing:
        print("missing profiles: " + ", ".join(missing) + " (scripts/install-deps.sh installs icc-profiles-free)")
        sys.exit(1 if under_ci() else SKIP)
    with Session(accessibility=True) as s:
        w, h = SIZE
        rng = np.random.default_rng(44)
        picture = Image.fromarray(rng.integers(0, 256, size=(h, w, 3)).astype(np.uint8), "RGB")
        with open(WIDE, "rb") as f:
            picture.info["icc_profile"] = f.read()
        with open(LSTAR, "rb") as f:
            wanted = description(f.read())
        prefs = os.path.join(s.home, ".config", "Ordalith")
        os.makedirs(prefs, exist_ok=True)
        with open(os.path.join(prefs, "com.quenbright.ordalith9.plist"), "wb") as f:
            plistlib.dump({"display use color matching": 0}, f)
        src, out, _, browser = gradient_batch(s, COUNT, SIZE, picture=picture)
        with add_dialog(s, browser) as dialog:
            add_function(s, dialog, "Merge Profile into Image")
            add_function(s, dialog, "Change Color Profile")
            choose_file(s, dialog, s.wait_control(dialog, name="Choose\u2026", role="push button", timeout=20), LSTAR)
            wait_until(lambda: s.controls(dialog, name="LStar-RGB.icc", role="label"), 20, "the profile's name in the view")

        use_batch_as_png(s, browser)
        names = run_batch(s, browser, out, COUNT)
        foreseen = ImageCms.profileToProfile(picture, WIDE, SRGB, renderingIntent=ImageCms.Intent.RELATIVE_COLORIMETRIC,
                                             outputMode="RGB")
        for name in names:
            with Image.open(os.path.join(out, name)) as im:
                assert im.size == SIZE, (name, im.size)
                icc = im.info.get("icc_profile")
                assert icc, "%s: no profile" % name
                assert description(icc) == wanted, (name, description(icc), wanted)
                got = im.convert("RGB")
            worst = max(hi for _, hi in ImageChops.difference(got, foreseen).getextrema())
            assert worst <= 2, "%s: the pixels stray from the sRGB match of the source by up to %d" % (name, worst)
        print("%d outputs carrying %r over the sRGB match of the source (within %d)" % (len(names), wanted, worst))


if __name__ == "__main__":
    main(journey)
