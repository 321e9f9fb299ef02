"""The side bar's favourite folders as a user meets them with two browser windows open: a
folder dragged from another program (a small XDND drag source, as a file manager is one)
and dropped below the list joins the favourites of both windows; a photo dropped there is
refused. The list is kept in the preferences file, which Python's plistlib reads after
the program quits."""

import glob
import os
import plistlib
import subprocess
import sys
import urllib.parse

import photos
from journey import Session, extents, main, wait_until

HERE = os.path.dirname(os.path.abspath(__file__))


def favourites_list(s, window):
    """The side bar's list of favourites (the item views are lists too)."""
    lists = [c for c in s.controls(window, name="Favorites", role="list") if c.get_child_count() > 0]
    return lists[0] if lists else None


_lists = {}


def favourites(s, window):
    """The names of the side bar's favourites in the window, top to bottom. The list is
    looked for in the window's whole tree once and then kept: a walk of a browser
    window's tree at every poll took minutes on a loaded machine."""
    found = _lists.get(window) or favourites_list(s, window)
    if found is None:
        return None
    try:
        rows = [found.get_child_at_index(i) for i in range(found.get_child_count())]
        names = [r.get_name() for r in rows if r is not None]
    except Exception:  # noqa: BLE001 - the list went away: looked for again at the next poll
        _lists.pop(window, None)
        return None
    _lists[window] = found
    return names


def journey():
    with Session(accessibility=True) as s:
        folder = os.path.join(s.work, "camera")
        photo = os.path.join(folder, photos.camera_folder(folder, 4, (320, 240), distinct=2)[0])
        holiday = os.path.join(s.work, "Holiday")
        os.makedirs(holiday)

        # The side bar as a user left it: the folder tree over the favourites.
        app = s.launch("-browser", folder, "-ODBrowserLeftSplitViewPosition Divider Positions",
                       "<plist><array><real>500</real></array></plist>")
        first = s.wait_window("^camera$")
        s.menu(first, "File", "New Browser Window")
        wait_until(lambda: len(s.windows("^camera$")) == 2, 60, "a second browser window")
        second = [w for w in s.windows("^camera$") if w != first][0]

        before = wait_until(lambda: favourites(s, first), 60, "the side bar's favourites")
        assert "Holiday" not in before, before
        wait_until(lambda: favourites(s, second) == before, 30, "the same favourites in the second window")

        # Below the last row is between rows: the drop goes at the end.
        s.activate(first)
        x, y, w, h = extents(_lists.get(first) or favourites_list(s, first))
        at = (x + w // 2, y + h - 12)

        def drop(path):
            """Drags the path from the helper program onto the side bar: its exit status."""
            return subprocess.run([sys.executable, os.path.join(HERE, "xdnd_source.py"), str(first), str(at[0]),
                                   str(at[1]), path], env=s.env(), capture_output=True, timeout=90).returncode

        assert drop(holiday) == 0, "the folder's drop was not accepted"
        wait_until(lambda: favourites(s, first) == before + ["Holiday"], 30, "Holiday among the favourites")
        wait_until(lambda: favourites(s, second) == before + ["Holiday"], 30,
                   "Holiday among the second window's favourites")
        # A photo is refused. It comes after the folder's drop: a loaded program has been seen to take a drag
        # that came just after a refused one for the refused one (the toolkit reading the late
        # answers of the first drag's source as the second's).
        assert drop(photo) == 1, "a photo dropped on the favourites was not refused"
        assert favourites(s, first) == before + ["Holiday"], "a refused photo changed the favourites"

        photos.quit_program(s, first, app)
        stored = glob.glob(os.path.join(s.home, ".config", "Ordalith", "*.plist"))
        links = None
        for path in stored:
            with open(path, "rb") as f:
                links = plistlib.load(f).get("ODBrowserPathLinks", links)
        assert links is not None, "no favourites in the preferences (%s)" % stored
        # Each favourite is kept as its file URL.
        kept = [os.path.realpath(urllib.parse.unquote(urllib.parse.urlparse(
            link.decode() if isinstance(link, bytes) else link).path)) for link in links]
        assert kept[-1] == os.path.realpath(holiday), kept
        assert os.path.realpath(photo) not in kept, kept


if __name__ == "__main__":
    main(journey)
