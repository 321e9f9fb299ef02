#!/usr/bin/python3
"""Flickr from the browser: sign in through File > Share with the web browser's hand-back,
upload three camera pictures into a new photo set, follow the request in Window > Photo
Service Activity; in the browser's folder tree the account's folder with its three photo
sets, a set of 250 photos opened, one photo deleted, all the others copied into a folder
(byte for byte what the fake served, a title "../evil" saved inside the folder); sign out.

A loopback fake (tests/photo_services/flickr_server.py) plays Flickr and verifies every
call's OAuth signature with python3-oauthlib. Only the outside web browser is faked: a
script that follows the authorisation page's redirect (curl) and opens the callback URL
with xdg-open, which finds the program's desktop entry (installed in the journey's own
XDG_DATA_HOME) as the handler of odflickroauth: and starts `ordalith odflickroauth://...`;
that launch hands the URL to the running program over the journey's session bus. The
account lands in a private gnome-keyring on that bus (read back with secret-tool)."""
import base64
import json
import os
import re
import stat
import subprocess
import sys

from PIL import Image

import photos
from journey import (Session, extents, fill_copy_to_panel, is_checked, is_enabled, main, require_tools, sha256,
                     table_row, wait_until)

HERE = os.path.dirname(os.path.abspath(__file__))
SERVER = os.path.join(HERE, "..", "photo_services", "flickr_server.py")
DESKTOP_ENTRY = os.path.join(HERE, "..", "..", "Resources", "freedesktop", "ordalith.desktop")
API_KEY = "0123456789abcdef0123456789abcdef"
API_SECRET = "0123456789abcdef"
ACCOUNT = "Flickr Photos: tester"
HOLIDAY = "72157001"  # the fake's set of 250 photos, 5000 to 5249; 5001 is titled "../evil"


def keychain_item(s):
    r = subprocess.run(["secret-tool", "lookup", "service", "org.ordalith", "account", "Ordalith: Flickr"],
                       env=s.env(), capture_output=True, timeout=30)
    return r.stdout.decode(errors="replace")


def stored_token(s):
    """Whether the keyring item holds the fake's access token (the item is the Base64 text
    of a keyed archive, whose strings stand in it as they are)."""
    item = keychain_item(s).strip()
    return bool(item) and b"access-token-1" in base64.b64decode(item + "=" * (-len(item) % 4))


def server_calls(state):
    path = os.path.join(state, "calls.jsonl")
    if not os.path.exists(path):
        return []
    with open(path) as f:
        return [json.loads(line) for line in f if line.strip()]


def rest_calls(state, method, **params):
    return [c for c in server_calls(state)
            if c["method"] == method and all(c["params"].get(k) == v for k, v in params.items())]


def install_handlers(s):
    """The program's desktop entry as the handler of odflickroauth:, and the fake web
    browser as the handler of http: (and $BROWSER), all in the journey's own folders."""
    applications = os.path.join(s.env()["XDG_DATA_HOME"], "applications")
    os.makedirs(applications, exist_ok=True)
    with open(DESKTOP_ENTRY) as f:
        entry = f.read()
    mime_types = [line for line in entry.splitlines() if line.startswith("MimeType=")]
    assert mime_types and "x-scheme-handler/odflickroauth" in mime_types[0].split("=", 1)[1].split(";"), entry
    entry = "\n".join("Exec=%s %%U" % s.program if line.startswith("Exec=") else line for line in entry.splitlines())
    with open(os.path.join(applications, "ordalith.desktop"), "w") as f:
        f.write(entry + "\n")
    browser = os.path.join(s.dir, "fake-browser")
    with open(browser, "w") as f:
        f.write("#!/bin/sh\n"
                "# Follows the page's redirect as a browser would, and opens where it leads.\n"
                "target=$(curl -s -o /dev/null -w '%%{redirect_url}' \"$1\")\n"
                "echo \"$1 -> $target\" >> %s\n"
                "exec xdg-open \"$target\"\n" % os.path.join(s.dir, "browser.log"))
    os.chmod(browser, os.stat(browser).st_mode | stat.S_IXUSR)
    with open(os.path.join(applications, "fakebrowser.desktop"), "w") as f:
        f.write("[Desktop Entry]\nType=Application\nName=Fake Browser\nExec=%s %%u\n"
                "MimeType=x-scheme-handler/http;x-scheme-handler/https;\n" % browser)
    os.environ["BROWSER"] = browser
    for name in ("XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION", "GNOME_DESKTOP_SESSION_ID"):
        os.environ.pop(name, None)
    s.run(["xdg-mime", "default", "ordalith.desktop", "x-scheme-handler/odflickroauth"])
    s.run(["xdg-mime", "default", "fakebrowser.desktop", "x-scheme-handler/http"])
    handler = s.run(["xdg-mime", "query", "default", "x-scheme-handler/odflickroauth"]).strip()
    assert handler == "ordalith.desktop", handler


def failed_row(row):
    """Why the upload's row can no longer say it completed: it says the request ended
    otherwise (failed, cancelled, refused)."""
    said = " ".join(row)
    ended = any(word in said for word in ("Request failed", "Request was canceled", "Invalid request"))
    return "the request's row says %r" % said if ended else None


def double_click(s, find):
    """A real double click in the middle of the control find() gives, found again when it
    went from the bus before its place was read."""
    def middle():
        found = find()
        try:
            x, y, w, h = extents(found) if found is not None else (0, 0, 0, 0)
        except Exception:  # noqa: BLE001 - gone from the bus meanwhile
            return None
        return (x + w // 2, y + h // 2) if w > 0 else None
    # no doom: the control was just listed; only its place is read again
    x, y = wait_until(middle, 30, "the control to double-click (found again when gone)", interval=0.1)
    s.click(x, y)
    s.run(["xdotool", "click", "--repeat", "2", "--delay", "80", "1"])


def journey():
    require_tools("gdbus", "gnome-keyring-daemon", "secret-tool", "xdg-open", "xdg-mime", "curl")
    with Session(accessibility=True) as s:
        s.spawn(["gnome-keyring-daemon", "--foreground", "--unlock", "--components=secrets"], input=b"journey")
        wait_until(lambda: "true" in s.run(
            ["gdbus", "call", "--session", "--dest", "org.freedesktop.DBus", "--object-path",
             "/org/freedesktop/DBus", "--method", "org.freedesktop.DBus.NameHasOwner", "org.freedesktop.secrets"],
            check=False), 30, "the keyring on the session bus")

        state = os.path.join(s.dir, "flickr")
        os.makedirs(state)
        server = subprocess.Popen(["/usr/bin/python3", SERVER, state, API_KEY, API_SECRET],
                                  stdout=subprocess.DEVNULL, stderr=open(os.path.join(s.dir, "server.log"), "w"))
        s._processes.append(server)
        wait_until(lambda: os.path.exists(os.path.join(state, "port")), 30, "the Flickr fake",
                   doomed=lambda: "it ended with status %d (its log: server.log)" % server.returncode
                   if server.poll() is not None else None)
        with open(os.path.join(state, "port")) as f:
            base = "http://127.0.0.1:%s/" % f.read().strip()
        os.environ.update({"OD_FLICKR_API_KEY": API_KEY, "OD_FLICKR_API_SECRET": API_SECRET,
                           "OD_FLICKR_API_URL": base + "services/rest/",
                           "OD_FLICKR_UPLOAD_URL": base + "services/upload/", "OD_FLICKR_WWW_URL": base,
                           "OD_FLICKR_PHOTO_URL": base + "photos/"})
        install_handlers(s)

        folder = os.path.join(s.home, "Pictures", "camera")
        names = photos.camera_folder(folder, 3, (1600, 1200), distinct=3)
        s.launch("-browser", folder)
        browser = s.wait_front_window("^camera$", min_width=800)

        # Sign in by a click: the web browser comes back through the desktop entry.
        s.menu(browser, "File", "Share", "Sign In to Flickr…")
        s.wait_window("^Sign In to Flickr$")
        s.wait_no_window("^Sign In to Flickr$", timeout=90)
        wait_until(lambda: stored_token(s), 30, "the account's keychain item")
        with open(os.path.join(s.dir, "browser.log")) as f:
            followed = f.read()
        assert "perms=delete" in followed and "odflickroauth://callback" in followed, followed

        # A forged hand-back straight over the bus (another request token): refused, and no
        # further token exchange reaches Flickr.
        s.run(["gdbus", "call", "--session", "--dest", "com.quenbright.Ordalith", "--object-path",
               "/com/quenbright/Ordalith", "--method", "com.quenbright.Ordalith.Launch.OpenURL",
               "odflickroauth://callback?oauth_token=forged&oauth_verifier=x"])
        refused = subprocess.run(["gdbus", "call", "--session", "--dest", "com.quenbright.Ordalith", "--object-path",
                                  "/com/quenbright/Ordalith", "--method", "com.quenbright.Ordalith.Launch.OpenURL",
                                  "file:///etc/passwd"], env=s.env(), capture_output=True, timeout=30)
        assert refused.returncode != 0 and b"not a URL of ours" in refused.stderr, refused

        # The three pictures into a new photo set; the dialog names the account.
        photos.click_first_thumbnail(s, browser)
        s.key(browser, "ctrl+a")
        s.menu(browser, "File", "Share", "Flickr")
        dialog = s.wait_window("^Upload to Flickr$")
        # Pressed where the window manager placed the dialog: just mapped, the toolkit
        # still places its controls where it first put the window.
        s.settled_geometry(dialog)
        wait_until(lambda: s.controls(dialog, name="tester", role="label"), 30, "the dialog signed in as tester")
        # Each control is found again at each look: the dialog fills itself as the service
        # answers, and an object read a moment ago may be gone from the bus.
        s.wait_control(dialog, name="Upload", role="push button")
        s.wait_control(dialog, name="New Photo Set", role="radio button")
        s.press(lambda: s.control(dialog, name="New Photo Set", role="radio button"))
        wait_until(lambda: is_checked(s.control(dialog, name="New Photo Set", role="radio button")), 30,
                   "New Photo Set chosen")
        wait_until(lambda: is_enabled(s.control(dialog, name="Upload", role="push button")), 30,
                   "Upload enabled once the sets arrived")
        s.press(lambda: s.control(dialog, name="Upload", role="push button"))
        s.wait_no_window("^Upload to Flickr$")

        s.menu(browser, "Window", "Photo Service Activity")
        activity = s.wait_window("^Photo Service Activity$")
        s.wait_control(activity, name="Requests", role="table")

        def first_row():
            table = s.control(activity, name="Requests", role="table")
            return table_row(table, 0) if table is not None else []
        wait_until(lambda: "Upload completed successfully" in first_row(), 120,
                   lambda: "the request to complete (row: %r)" % (first_row(),),
                   doomed=lambda: failed_row(first_row()))

        # The browser's folder of the account lists its sets and their icons meanwhile.
        browsing = ("flickr.photosets.getList", "flickr.photos.getInfo")
        expected = ["/services/oauth/request_token", "/services/oauth/authorize", "/services/oauth/access_token"] + \
            ["/services/upload/"] * 3 + ["flickr.photosets.create", "flickr.photosets.addPhoto", "flickr.photosets.addPhoto"]

        def steps():
            return [c["method"] or c["path"] for c in server_calls(state)
                    if c["method"] not in browsing and not c["path"].startswith("/photos/")]

        # The set is made and filled after the uploads' row says they completed.
        def all_asked():
            found = steps()
            assert found == expected[:len(found)], "the service was asked %r, not %r" % (found, expected)
            return found == expected
        wait_until(all_asked, 60, lambda: "the service asked %r; so far %r" % (expected, steps()))
        calls = server_calls(state)
        assert rest_calls(state, "flickr.photosets.getList"), "the dialog's set list"
        for c in calls:
            assert not c["problems"], c
        uploads = [c for c in calls if c["path"] == "/services/upload/"]
        assert sorted(c["upload"]["filename"] for c in uploads) == sorted(names), uploads
        for index, c in enumerate(uploads, start=1):
            source = os.path.join(folder, c["upload"]["filename"])
            assert subprocess.run(["cmp", source, os.path.join(state, "upload-%d.bin" % index)]).returncode == 0, c
        create = next(c for c in calls if c["method"] == "flickr.photosets.create")
        assert create["params"]["title"] == "New Album" and create["params"]["primary_photo_id"] == "90001", create

        s.key(activity, "ctrl+w")

        # The account's folder in the tree: its sets, listed page by page (one a page).
        s.activate(browser)
        photos.folder_tree_entry(s, browser, ACCOUNT)
        s.press(lambda: s.control(browser, name=re.escape(ACCOUNT), role="table cell"))
        for name in ("Holiday", "Work"):
            photos.browser_entry(s, browser, name)
        wait_until(lambda: {c["params"].get("page") for c in rest_calls(state, "flickr.photosets.getList")} >= {"1", "2", "3"},
                   30, "the three pages of sets")

        # The set of 250 photos: three pages of its photos.
        photos.browser_entry(s, browser, "Holiday")
        double_click(s, lambda: s.control(browser, name="Holiday", role="list item"))
        wait_until(lambda: rest_calls(state, "flickr.photosets.getPhotos", photoset_id=HOLIDAY, page="3"), 60,
                   "the third page of the set's photos")

        # One photo deleted on Flickr: one call, and the set lists its photos anew without it.
        listings = len(rest_calls(state, "flickr.photosets.getPhotos", photoset_id=HOLIDAY, page="1"))
        photos.browser_entry(s, browser, "Photo 5002")
        s.press(lambda: s.control(browser, name="Photo 5002", role="list item"))
        s.wait_control(browser, name=r"Item \d+ selected of 250 items", role="label", timeout=30)
        s.key(browser, "Delete")
        # Flickr keeps no Trash: the removal is asked first.
        s.wait_control(None, name=r"^Delete 1 picture from Flickr\? This cannot be undone\.$", role="label")
        s.wait_control(None, name="^Delete$", role="push button")
        s.press(lambda: s.control(None, name="^Delete$", role="push button"))
        wait_until(lambda: rest_calls(state, "flickr.photos.delete"), 60, "the delete call")
        deleted = rest_calls(state, "flickr.photos.delete")
        assert [c["params"]["photo_id"] for c in deleted] == ["5002"] and deleted[0]["http"] == "POST", deleted
        wait_until(lambda: len(rest_calls(state, "flickr.photosets.getPhotos", photoset_id=HOLIDAY, page="1")) > listings,
                   60, "the set listed anew")
        wait_until(lambda: s.control(browser, name="Photo 5002", role="list item") is None, 60, "the deleted photo gone")

        # The other 249 copied into a folder by Edit > Copy To…: the fake's originals, byte for byte.
        target = os.path.join(s.home, "Downloaded")
        os.makedirs(target)
        photos.browser_entry(s, browser, "Photo 5000")
        s.press(lambda: s.control(browser, name="Photo 5000", role="list item"), keys_follow=True)
        s.key(browser, "ctrl+a")
        s.menu(browser, "Edit", "Copy To…")
        fill_copy_to_panel(s, target)
        wait_until(lambda: len(os.listdir(target)) == 249, 240, "249 downloaded photos")
        expected = {"Photo %d.jpg" % n: str(n) for n in range(5000, 5250) if n not in (5001, 5002)}
        expected["evil.jpg"] = "5001"
        assert set(os.listdir(target)) == set(expected), sorted(set(os.listdir(target)) ^ set(expected))
        served = {c["params"]["photo"]: c["sha256"] for c in server_calls(state)
                  if c["path"].startswith("/photos/") and c["params"]["size"] == "o"}
        for name, pid in expected.items():
            path = os.path.join(target, name)
            assert sha256(path) == served.get(pid), name
            with Image.open(path) as picture:
                assert picture.format == "JPEG" and picture.size == (1200, 900), (name, picture.format, picture.size)
                assert min(picture.convert("RGB").getpixel((5, 5))) > 240, (name, "the white corner")
        for top, _, files in os.walk(s.home):
            assert top == target or not any(n.startswith("evil") for n in files), (top, "a file outside the folder")
        for c in server_calls(state):
            assert not c["problems"], c

        # Sign out: the keychain item and the account's folder go.
        s.menu(browser, "File", "Share", "Sign Out of Flickr")
        wait_until(lambda: not keychain_item(s), 30, "the keychain item removed")
        wait_until(lambda: s.control(browser, name=ACCOUNT, role="table cell") is None, 30, "the account's folder gone")


if __name__ == "__main__":
    main(journey)
