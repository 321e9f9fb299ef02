"""The browser's preview pane shows several selected photos side by side: with two
selected, a screen grab of each preview matches Pillow's downscaling of its own file; a
third selected photo adds no third preview (two at most by default); the pane's Info
switch closes the information area, the previews grow into its room, and opening it
again gives the room back."""

import os

from journey import Session, extents, full_size, is_showing, main, wait_until
from browser_preview_picture_journey import browse_and_select_first, photo_folder, picture_error

COLOURS = [(40, 90, 160), (170, 60, 40), (60, 150, 70)]
MARKS = [(240, 220, 120), (120, 230, 200), (230, 140, 230)]


def journey():
    size = (6000, 4000) if full_size() else (600, 400)
    with Session(accessibility=True) as s:
        folder, originals = photo_folder(s, size, COLOURS, MARKS)
        app, browser, shots = browse_and_select_first(s, folder, COLOURS[0])

        pane = s.control("^pictures$", name="Preview Picture")
        if pane is None or not is_showing(pane):
            s.press(s.wait_control("^pictures$", name="Preview", role="check box"))
        s.wait_control("^pictures$", name="Preview Picture")

        def previews():
            return [c for c in s.controls("^pictures$", name="Preview Picture") if is_showing(c)]

        def shows(views, index, view):
            shot = s.screenshot(os.path.join(shots, "pane.png"))
            return picture_error(shot, extents(views[view]), originals[index]) <= 3

        # Two selected: two previews side by side, each with its own photo. The pane lays
        # them out over a few passes (the first keeps its single size a moment): the
        # places are judged once two looks in a row find the same ones.
        s.key(browser, "shift+Right")
        seen = []

        def two_settled():
            # Each control's place asked once (a question over the bus), left to right.
            found = sorted(((extents(c), c) for c in previews()), key=lambda pair: pair[0])
            places = [p for p, _ in found] if len(found) == 2 and all(p[2] > 50 for p, _ in found) else None
            settled = places is not None and seen and seen[-1] == places
            seen.append(places)
            return [c for _, c in found] if settled else None
        two = wait_until(two_settled, 60, lambda: "two previews in settled places (last seen: %r)" % (seen[-1:],),
                         interval=0.2)
        left, right = extents(two[0]), extents(two[1])
        assert left[0] + left[2] <= right[0], "the previews overlap: %r %r" % (left, right)
        assert abs(left[1] - right[1]) <= 1 and abs(left[3] - right[3]) <= 1, "not in one row: %r %r" % (left, right)
        wait_until(lambda: shows(two, 0, 0) and shows(two, 1, 1), 60, "each photo in its preview")

        # A third selected photo: still two previews, the same two photos.
        s.key(browser, "shift+Right")
        wait_until(lambda: len(previews()) == 2 and shows(sorted(previews(), key=lambda c: extents(c)[0]), 0, 0),
                   30, "still two previews")
        assert len(previews()) == 2, "a third preview appeared"

        # The Info switch closes the information area: the previews take its room.
        tall = extents(previews()[0])[3]
        info = s.wait_control("^pictures$", name="Info")
        s.press(info)
        wait_until(lambda: extents(previews()[0])[3] > tall + 50, 30, "the previews growing into the room")
        tabs = s.control("^pictures$", name="EXIF", role="page tab")
        assert tabs is None or not is_showing(tabs), "the information tabs still show"
        s.press(s.wait_control("^pictures$", name="Info"))
        wait_until(lambda: abs(extents(previews()[0])[3] - tall) <= 8, 30, "the previews giving the room back")
        wait_until(lambda: shows(sorted(previews(), key=lambda c: extents(c)[0]), 1, 1), 60,
                   "the second photo after the resize")

        s.key(browser, "ctrl+q")
        assert s.wait_exit(app, 60) == 0


if __name__ == "__main__":
    main(journey)
