"""Opening an XPS document shows its first page as a picture at 72 pixels per inch; saved
as PNG, Pillow finds the page's size and its red rectangle on white."""

import os
import zipfile

from journey import Session, main, save_as

NS = 'xmlns="http://schemas.microsoft.com/xps/2005/06"'
PARTS = {
    "[Content_Types].xml":
        '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
        '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
        '<Default Extension="fdseq" ContentType="application/vnd.ms-package.xps-fixeddocumentsequence+xml"/>'
        '<Default Extension="fdoc" ContentType="application/vnd.ms-package.xps-fixeddocument+xml"/>'
        '<Default Extension="fpage" ContentType="application/vnd.ms-package.xps-fixedpage+xml"/></Types>',
    "_rels/.rels":
        '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
        '<Relationship Type="http://schemas.microsoft.com/xps/2005/06/fixedrepresentation" '
        'Target="/FixedDocSeq.fdseq" Id="R0"/></Relationships>',
    "FixedDocSeq.fdseq":
        '<FixedDocumentSequence %s><DocumentReference Source="/Documents/1/FixedDoc.fdoc"/>'
        '</FixedDocumentSequence>' % NS,
    "Documents/1/FixedDoc.fdoc":
        '<FixedDocument %s><PageContent Source="/Documents/1/Pages/1.fpage"/></FixedDocument>' % NS,
    # 4 × 2 inches (96 units to the inch), the left half of the top half red.
    "Documents/1/Pages/1.fpage":
        '<FixedPage %s xml:lang="en" Width="384" Height="192">'
        '<Path Fill="#FFFF0000" Data="M 0,0 L 192,0 L 192,96 L 0,96 Z"/></FixedPage>' % NS,
}


def journey():
    from PIL import Image
    with Session() as s:
        path = os.path.join(s.work, "page.xps")
        with zipfile.ZipFile(path, "w") as z:
            for name, text in PARTS.items():
                z.writestr(name, text)
        s.launch(path)
        win = s.wait_window(r"^page\.xps")
        saved = save_as(s, win, "page.png")
        with Image.open(saved) as im:
            rgb = im.convert("RGB")
            assert rgb.size == (288, 144), "the page at 72 pixels per inch: %s" % (rgb.size,)
            assert rgb.getpixel((10, 10)) == (255, 0, 0), rgb.getpixel((10, 10))
            assert rgb.getpixel((250, 120)) == (255, 255, 255), rgb.getpixel((250, 120))


if __name__ == "__main__":
    main(journey)
