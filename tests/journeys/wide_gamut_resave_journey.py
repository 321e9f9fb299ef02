"""A wide-gamut TIFF (Debian's profile compatible with Adobe RGB, 300 x 200: a saturated
green half outside sRGB, a mauve half inside it) opened with colour matching on shows
both halves as LittleCMS converts them to sRGB (the screenshot, within 6 a channel), and
inverted, shows the inverted samples so converted; inverted again and saved with
Control-S, the file holds the source's own samples under the same profile, compared
through it by Pillow's ImageCms within 1 level: the green half is not clipped to sRGB."""

import io
import os
import re
import sys

from journey import SKIP, Session, idle_doom, main, shows_block, under_ci, wait_until

WIDE = "/usr/share/color/icc/compatibleWithAdobeRGB1998.icc"
GREEN, MAUVE = (20, 170, 40), (170, 90, 140)


def journey():
    if not os.path.exists(WIDE):
        print("missing profile: " + WIDE + " (scripts/install-deps.sh installs icc-profiles-free)")
        sys.exit(1 if under_ci() else SKIP)
    from PIL import Image, ImageChops, ImageCms
    wide = ImageCms.getOpenProfile(WIDE)
    srgb = ImageCms.createProfile("sRGB")

    def on_screen(colour):
        """The colour of the profile as LittleCMS shows it in sRGB."""
        patch = Image.new("RGB", (1, 1), colour)
        return ImageCms.profileToProfile(patch, wide, srgb,
                                         renderingIntent=ImageCms.Intent.RELATIVE_COLORIMETRIC).getpixel((0, 0))

    def inverted(colour):
        return tuple(255 - c for c in colour)

    for colour in (GREEN, MAUVE):
        # The screen check means something only where the conversion moves the colour.
        assert max(abs(a - b) for a, b in zip(on_screen(colour), colour)) > 12, (colour, on_screen(colour))

    with Session(accessibility=True) as s:
        source = os.path.join(s.work, "wide.tif")
        picture = Image.new("RGB", (300, 200), GREEN)
        picture.paste(MAUVE, (150, 0, 300, 200))
        with open(WIDE, "rb") as f:
            icc = f.read()
        picture.save(source, icc_profile=icc)

        app = s.launch(source)
        win = s.wait_window(r"^wide\.tif")

        def shows(colours):
            def look():
                return all(shows_block(s, win, on_screen(c), 150, 200) for c in colours)
            return look

        def awaited(what, colours):
            def said():
                shot = Image.open(s.screenshot(os.path.join(s.dir, "seen.png"), win)).convert("RGB")
                return "%s %s; the window's commonest colours: %s" % (
                    what, [on_screen(c) for c in colours], [c for _, c in sorted(shot.getcolors(1 << 20))[-4:]])
            return said

        wait_until(shows((GREEN, MAUVE)), 30, awaited("both halves shown converted to sRGB", (GREEN, MAUVE)))
        s.menu(win, "Adjust", "Invert")
        s.wait_title(win, r"\*")
        flipped = (inverted(GREEN), inverted(MAUVE))
        wait_until(shows(flipped), 30, awaited("the inverted samples shown converted", flipped))
        s.menu(win, "Adjust", "Invert")
        wait_until(shows((GREEN, MAUVE)), 30, awaited("the picture inverted back", (GREEN, MAUVE)))
        stamp = os.stat(source).st_mtime_ns
        s.key(win, "ctrl+s")
        saved = lambda: os.stat(source).st_mtime_ns != stamp and not re.search(r"\*", s.title(win))  # noqa: E731
        wait_until(saved, 60, "the saved file", doomed=idle_doom(
            lambda: not saved(), lambda: "the program is idle with the file as it was or the title marked (%r)" % (
                s.title(win),), looks=3))
        s.key(win, "ctrl+q")
        s.wait_exit(app)

        with Image.open(source) as im:
            saved_icc = im.info.get("icc_profile")
            assert saved_icc == icc, "the saved file carries another profile (%d bytes)" % len(saved_icc or b"")
            saved = ImageCms.profileToProfile(im.convert("RGB"), ImageCms.ImageCmsProfile(io.BytesIO(saved_icc)),
                                              wide, renderingIntent=ImageCms.Intent.RELATIVE_COLORIMETRIC)
        worst = max(d[1] for d in ImageChops.difference(saved, picture).getextrema())
        assert worst <= 1, "the saved colours are up to %d levels from the source's, %s" % (
            worst, [saved.getpixel((x, 100)) for x in (10, 200)])


if __name__ == "__main__":
    main(journey)
