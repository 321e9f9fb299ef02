"""ordalith -slideshow over three Pillow-made JPEGs whose captions (and, for the first,
a GPS position) ExifTool wrote. The toolbar's Metadata button shows the metadata palette
with the current photo's caption and position; stepping on shows the next photo's; the
button hides it again. The Map button shows the map palette, which draws the first
photo's position once the show steps back to it, and hides it. The navigation overlay's
Metadata and Map buttons show and hide the same palettes; Escape ends the show."""

import os
import subprocess

from journey import Session, full_size, main, wait_until

TOOLBAR = "^Slide Show Toolbar$"
NAVIGATION = "^Slide Show Navigation$"
PALETTE = "^Metadata$"
TAGS = ("<plist version=\"1.0\"><array><integer>103</integer><integer>290</integer></array></plist>")


def journey():
    import numpy as np
    from PIL import Image
    w, h = (1600, 1200) if full_size() else (320, 240)
    captions = ["Harbour at dawn", "Market square", "Old lighthouse"]
    with Session(accessibility=True) as s:
        folder = os.path.join(s.work, "show")
        os.makedirs(folder)
        for i, colour in enumerate([(200, 40, 60), (30, 200, 90), (40, 60, 220)]):
            path = os.path.join(folder, "img%02d.jpg" % (i + 1))
            Image.new("RGB", (w, h), colour).save(path, quality=90)
            args = ["exiftool", "-q", "-overwrite_original", "-IPTC:Caption-Abstract=" + captions[i]]
            if i == 0:
                args += ["-GPSLatitude=48.8584", "-GPSLatitudeRef=N", "-GPSLongitude=2.2945", "-GPSLongitudeRef=E"]
            subprocess.run(args + [path], check=True)
        s.launch("-slideshow", folder, "-ODSlideShowEnhanceWithVelcronDontShow", "YES",
                 "-ODSlideShowChangePictureMode", "1", "-ODSlideShowTransitionSpeed", "5",
                 "-ODSlideShowSlideDuration", "30", "-ODSlideShowAutohideToolbar", "NO",
                 "-ODSlideShowShowsNavigationToolbar", "YES",
                 "-ODSlideShowMetadataTags", TAGS)
        show = s.wait_window("^Slide Show$")
        bar = s.wait_window(TOOLBAR)
        # It slides in from above the screen's top edge: a press while it moves misses.
        wait_until(lambda: s.geometry(bar)[1] >= 0, 30, "the toolbar inside the top edge", interval=0.1)

        def rows():
            return [c.get_name() for c in s.controls(PALETTE, role="list item")]

        def row(prefix):
            found = [r for r in rows() if r.startswith(prefix)]
            return found[0][len(prefix):] if found else None

        s.press(s.wait_control(TOOLBAR, name="Metadata", role="push button"))
        s.wait_window(PALETTE)
        wait_until(lambda: row("IPTC: Caption: ") == captions[0], 60, "the first caption in the palette",
                   interval=0.2)
        position = row("EXIF: GPS Position: ")
        assert position and "48" in position, rows()
        s.key(show, "Right")
        wait_until(lambda: row("IPTC: Caption: ") == captions[1], 60, "the second caption after the step",
                   interval=0.2)
        assert row("EXIF: GPS Position: ") == "", rows()
        s.press(s.wait_control(TOOLBAR, name="Metadata", role="push button"))
        s.wait_no_window(PALETTE)

        # The map palette opens on the second photo, which has no position; stepping back
        # to the first one puts its position on the map, which changes what it draws.
        s.press(s.wait_control(TOOLBAR, name="Map", role="push button"))
        palette = s.wait_window("^Map$")

        def map_pixels():
            x, y, pw, ph = s.geometry(palette)
            with Image.open(s.screenshot(os.path.join(s.dir, "map.png"))) as im:
                return np.asarray(im.convert("RGB").crop((x, y, x + pw, y + ph))).astype(int)

        wait_until(lambda: map_pixels().shape[0] > 50 and map_pixels().shape[1] > 50, 30, "the map palette's size",
                   interval=0.2)
        without = map_pixels()
        s.key(show, "Left")
        wait_until(lambda: np.abs(map_pixels() - without).max() > 40, 60,
                   "the first photo's position on the map", interval=0.2)
        s.press(s.wait_control(TOOLBAR, name="Map", role="push button"))
        s.wait_no_window("^Map$")

        # The overlay comes with the pointer's moves; its buttons do what the toolbar's do.
        def press_on_overlay(name):
            s.run(["xdotool", "mousemove", "--sync", "200", "200"])
            s.run(["xdotool", "mousemove", "--sync", "260", "240"])
            s.wait_window(NAVIGATION)
            s.press(s.wait_control(NAVIGATION, name="^%s$" % name, role="push button"))

        press_on_overlay("Metadata")
        s.wait_window(PALETTE)
        wait_until(lambda: row("IPTC: Caption: ") == captions[0], 60, "the first caption from the overlay's button",
                   interval=0.2)
        press_on_overlay("Metadata")
        s.wait_no_window(PALETTE)
        press_on_overlay("Map")
        s.wait_window("^Map$")
        press_on_overlay("Map")
        s.wait_no_window("^Map$")
        s.key(show, "Escape")
        s.wait_no_window("^Slide Show$")


if __name__ == "__main__":
    main(journey)
