"""The browser on a folder of legacy raster pictures (ten copies of each format the
detection chain finds, two under the sanitizers), opened as a launch opens it
(`ordalith -browser FOLDER`) and paged through: once its workers are done, the thumbnail
store (read with sqlite3) holds a thumbnail of every file, none of them of the "nothing
made" kind (128), and each thumbnail file decodes (Pillow)."""

import os
import shutil
import sqlite3

from PIL import Image

from journey import Session, full_size, main, require_tools, wait_until
import legacy_raster_fixtures
import photos

NOTHING_MADE = 128


def stored(s, folder):
    """{file name: [(thumbnail file, preview kind)]} of the folder's records."""
    store = os.path.join(s.home, ".cache", "Ordalith", "cache.storedata")
    if not os.path.exists(store):
        return {}
    db = sqlite3.connect("file:%s?mode=ro" % store, uri=True, timeout=10)
    try:
        rows = db.execute("SELECT m.path, t.path, t.previewType FROM ODImageMetadata m "
                          "JOIN ODThumbnail t ON t.imageMetadata = m.id").fetchall()
    except sqlite3.OperationalError:
        return {}
    finally:
        db.close()
    found = {}
    for source, thumb, kind in rows:
        if os.path.dirname(source) == folder:
            found.setdefault(os.path.basename(source), []).append((thumb, kind))
    return found


def journey():
    require_tools("sqlite3")
    copies = 10 if full_size() else 2
    with Session(accessibility=True) as s:
        folder = os.path.join(s.work, "Legacy")
        os.makedirs(folder)
        originals = os.path.join(s.work, "originals")
        os.makedirs(originals)
        made = legacy_raster_fixtures.write_all(originals)
        names = []
        for name, _ in made:
            if name in legacy_raster_fixtures.NAMED_ONLY:
                continue  # found only when the user names the format
            stem, dot, ext = name.partition(".")
            for k in range(copies):
                copy = "%s_%d%s%s" % (stem, k, dot, ext)
                shutil.copy(os.path.join(originals, name), os.path.join(folder, copy))
                names.append(copy)
        print("%d files of %d formats" % (len(names), len(names) // copies))

        app = s.launch("-browser", folder)
        window = s.wait_window("^Legacy$")
        everything = lambda: len(stored(s, folder)) >= len(names)  # noqa: E731
        photos.page_through(s, window, everything, -(-len(names) // 8) + 3)
        wait_until(everything, 120, "the store to hold a thumbnail of each of the %d files (it holds %d)" % (
            len(names), len(stored(s, folder))))
        found = stored(s, folder)
        kinds = sorted({k for records in found.values() for _, k in records})
        print("%d files stored, preview kinds %s" % (len(found), kinds))
        thumbs = os.path.join(s.home, ".cache", "Ordalith", "Thumbnails")
        nothing = sorted(name for name, records in found.items() if any(k == NOTHING_MADE for _, k in records))
        assert not nothing, "%d files have no thumbnail made, e.g. %s" % (len(nothing), nothing[:6])
        for name, records in found.items():
            for thumb, _ in records:
                with Image.open(os.path.join(thumbs, thumb)) as im:
                    im.load()
        photos.quit_program(s, window, app)


if __name__ == "__main__":
    main(journey)
