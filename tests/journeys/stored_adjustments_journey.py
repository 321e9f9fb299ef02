"""Stored adjustments in the browser: a folder holds two 400 x 300 JPEGs of strong
colour, one whose XMP (embedded with ExifTool) stores a crop of top 0.1, left 0.1,
bottom 0.5, right 0.8 not yet applied, the other without adjustments. `ordalith -browser
FOLDER` marks only the adjusted one's thumbnail with the unapplied-changes indicator (the
darkened strip along its top, measured on the screen), and both thumbnails keep the
file's 4:3 picture: the browser's views ask for previews without the adjustments."""

import os

from PIL import Image

from journey import Session, main, require_tools, wait_until
import photos

PACKET = """<?xpacket begin="" id="W5M0MpCehiHzreSzNTczkc9d"?>
<x:xmpmeta xmlns:x="adobe:ns:meta/"><rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">
<rdf:Description rdf:about="" xmlns:od="http://ns.ordalith.org/xmp/od/1.0/"
 od:UnappliedEffects="True" od:HasCrop="True" od:RelativeCropValues="True" od:CropTop="0.100000"
 od:CropLeft="0.100000" od:CropBottom="0.500000" od:CropRight="0.800000" od:CropAngle="0.000000">
<od:EffectsOrder><rdf:Seq><rdf:li>9</rdf:li></rdf:Seq></od:EffectsOrder>
</rdf:Description></rdf:RDF></x:xmpmeta><?xpacket end="w"?>"""


def journey():
    require_tools("exiftool")
    with Session() as s:
        folder = os.path.join(s.work, "adjusted")
        os.makedirs(folder)
        Image.new("RGB", (400, 300), (230, 40, 40)).save(os.path.join(folder, "a_cropped.jpg"), quality=95)
        Image.new("RGB", (400, 300), (40, 40, 230)).save(os.path.join(folder, "b_plain.jpg"), quality=95)
        packet = os.path.join(s.work, "crop.xmp")
        with open(packet, "w") as f:
            f.write(PACKET)
        s.run(["exiftool", "-q", "-overwrite_original", "-XMP<=" + packet, os.path.join(folder, "a_cropped.jpg")])
        assert s.run(["exiftool", "-s3", "-XMP-od:HasCrop", os.path.join(folder, "a_cropped.jpg")]).strip() == "True"

        s.launch("-browser", folder)
        browser = s.wait_window("^adjusted$")
        shot = os.path.join(s.dir, "browser.png")

        def two_thumbnails():
            got = photos.drawn_pictures(s, browser, shot)
            return got if got and len(got[1]) == 2 else None
        picture, boxes = wait_until(two_thumbnails, 60, "two thumbnails drawn", interval=0.5)
        found = {}
        for left, top, right, bottom in boxes:
            r, g, b = picture.getpixel(((left + right) // 2, (top + bottom) // 2))
            strip = picture.crop((left, top, right, top + 6)).convert("L")
            middle = picture.crop((left, (top + bottom) // 2 - 3, right, (top + bottom) // 2 + 3)).convert("L")
            darker = sum(middle.getdata()) / len(middle.getdata()) - sum(strip.getdata()) / len(strip.getdata())
            found["red" if r > b else "blue"] = ((right - left) / (bottom - top), darker)
        print("aspect and top-strip darkening:", found)
        assert found["red"][1] > 15, found
        assert abs(found["blue"][1]) < 5, found
        for colour in ("red", "blue"):
            assert abs(found[colour][0] - 4 / 3) < 0.08, found

if __name__ == "__main__":
    main(journey)
