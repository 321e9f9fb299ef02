"""The image window's menus of files, selections, the view, metadata and tools (every
menu but those of the picture's own edits: Image and Adjust are walked on the 16-bit
TIFF, Effects and Window on the GIF, Layer on the PSD), each item chosen in turn on an
RGB JPEG, each on the fresh document: an enabled item shows an effect (a window or
dialog, the title's edited mark or zoom, the picture, its name or check mark, the
clipboard, a file) and the program stays up. Its behaviour does not depend on the
picture's size: a small one serves."""

import os
import re
import subprocess

from journey import main, require_tools
from menu_walk import clipboard_picture_uri, clipboard_says, walk_image_window

# Failures the walk finds that are not mended yet, with the reason.
KNOWN = {}


def _path(walk, said):
    return "" if said == walk.document else "the clipboard holds %r, not the path %r" % (said, walk.document)


def _path_split_by(separator, others):
    """The path's names joined by the separator, ending in the file's name; none of the
    other separators in it (the three path items told apart)."""
    def judge(walk, said):
        name = os.path.basename(walk.document)
        if said.endswith(separator + name) and not any(o in said for o in others):
            return ""
        return "the clipboard holds %r, not the path's names joined by %r" % (said, separator)
    return judge


# The Copy Special items, each judged by what another program pastes.
COPY = ("Edit", "Copy Special")
VERDICTS = {
    COPY + ("Path",): clipboard_says(_path, "the document's path"),
    COPY + ("Path with Colons",): clipboard_says(_path_split_by(":", ("/", "\\")), "the path's names joined by colons"),
    COPY + ("Windows Path",): clipboard_says(_path_split_by("\\", ("/",)), "the path's names joined by backslashes"),
    COPY + ("As PNG Data URI",): clipboard_picture_uri("image/png"),
    COPY + ("As GIF Data URI",): clipboard_picture_uri("image/gif"),
    COPY + ("As JPEG Data URI",): clipboard_picture_uri("image/jpeg"),
}


def _html_tag(walk, said):
    """The picture's image tag: its file's name and its size."""
    from PIL import Image
    with Image.open(walk.document) as made:
        size = made.size
    wanted = '<img src="%s" width="%d" height="%d"' % (os.path.basename(walk.document), *size)
    return "" if said.startswith(wanted) else "the clipboard holds %r, not an image tag %r" % (said[:120], wanted)


def _colour(which, other):
    """A colour of the tools as HTML (#rrggbb); the foreground's and the background's,
    each copied in its turn, are two colours (a fresh profile's black and white)."""
    def judge(walk, said):
        if not re.fullmatch(r"#[0-9a-fA-F]{6}", said):
            return "the clipboard holds %r, not an HTML colour" % said[:60]
        colours = walk.__dict__.setdefault("html_colours", {})
        colours[which] = said.lower()
        if colours.get(other) == said.lower():
            return "the %s colour %s is the %s one's" % (which, said, other)
        return ""
    return judge


# The fixture's picture (make) and its green rectangle, for the X-Face of it.
PICTURE, RECTANGLE = (640, 400), (40, 30, 300, 200)


def _face_rows(said):
    """The 48 rows of 48 bits (1 dark) compface's uncompface decodes the X-Face text into,
    or what is wrong with it."""
    r = subprocess.run(["uncompface"], input=said.encode("ascii", "replace"), capture_output=True, timeout=10)
    words = [int(w, 16) for w in re.findall(rb"0x([0-9A-Fa-f]{4})", r.stdout)]
    if r.returncode != 0 or len(words) != 144:
        return "uncompface reads no face from %r (%s)" % (said[:60], r.stderr.decode(errors="replace").strip()
                                                          or "%d words" % len(words))
    return [[(words[3 * y + x // 16] >> (15 - x % 16)) & 1 for x in range(48)] for y in range(48)]


def _x_face(walk, said):
    """A face uncompface decodes: the picture fitted into its 48 x 48 bits, the rows above
    and below it blank (white), and the green rectangle told from the red ground: each of
    the two a bit of its own, all over its inner part."""
    rows = _face_rows(said)
    if isinstance(rows, str):
        return rows
    scale = 48 / max(PICTURE)
    top = round((48 - PICTURE[1] * scale) / 2)
    bottom = top + round(PICTURE[1] * scale)

    def area(left, upper, right, lower, inset=2):
        return {rows[y][x] for y in range(int(upper * scale) + top + inset, int(lower * scale) + top - inset + 1)
                for x in range(int(left * scale) + inset, int(right * scale) - inset + 1)}
    margins = {b for y in list(range(top - 1)) + list(range(bottom + 1, 48)) for b in rows[y]}
    rectangle = area(*RECTANGLE)
    ground = area(RECTANGLE[2] + 40, 0, PICTURE[0], PICTURE[1]) | area(0, RECTANGLE[3] + 40, PICTURE[0], PICTURE[1])
    drawn = "\n".join("".join("#" if b else "." for b in row) for row in rows)
    if margins != {0}:
        return "the face's rows above and below the picture are not blank:\n" + drawn
    if len(rectangle) != 1 or len(ground) != 1 or rectangle == ground:
        return "the face does not tell the green rectangle from the red ground:\n" + drawn
    return ""


VERDICTS.update({
    COPY + ("Copy as HTML",): clipboard_says(_html_tag, "an image tag of the document's file and size"),
    COPY + ("Foreground Colour as HTML",): clipboard_says(_colour("foreground", "background"),
                                                          "the foreground colour as #rrggbb, not the background's"),
    COPY + ("Background Colour as HTML",): clipboard_says(_colour("background", "foreground"),
                                                          "the background colour as #rrggbb, not the foreground's"),
    COPY + ("As X-Face",): clipboard_says(_x_face, "an X-Face that uncompface decodes into the picture's "
                                                    "48 x 48 face: blank above and below, its rectangle told apart"),
})


def make(folder):
    from PIL import Image, ImageDraw
    path = os.path.join(folder, "walk.jpg")
    # 16 : 10, a ratio none of Image > Crop to gives already.
    im = Image.new("RGB", PICTURE, (200, 40, 90))
    ImageDraw.Draw(im).rectangle(RECTANGLE, fill=(20, 200, 40))
    im.save(path, quality=92)
    return path


def journey():
    require_tools("xclip", "uncompface")
    walk_image_window("image window on an RGB JPEG", make, known=KNOWN, verdicts=VERDICTS,
                      titles=("File", "Edit", "View", "EXIF", "GPS", "Go", "Tools", "Scripts"))


if __name__ == "__main__":
    main(journey)
