#!/usr/bin/python3
"""Google+ (Google Photos) from the browser: sign in through File > Share (the sign-in
happens in the user's web browser: here a BROWSER script that follows the sign-in
page's redirect with curl), the account's folder in the folder tree with its albums,
twenty camera pictures into a new album "Trip", one picture taken out of an album this
program made, the pictures of "Trip" copied into a folder, dated by the service, and
File > Import… of one picture and Import All… of an album into the folders chosen.
The upload is paused from the activity window while a file is being sent, holds, and
goes on when resumed; the albums show their covers in the browser.

A loopback HTTP server (tests/photo_services/google_server.py) plays the sign-in page,
the token endpoint (it checks the PKCE verifier) and the Library API, and records every
request; the account lands in a private gnome-keyring on the journey's own session bus
(read back with secret-tool)."""
import base64
import json
import os
import re
import stat
import subprocess
import sys
import time

from PIL import Image

import photos
from journey import (Session, extents, fill_copy_to_panel, fill_folder_panel, is_enabled, keyring_secret, main,
                     require_tools, start_keyring, table_row, type_into, wait_steady, wait_until)

SERVER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "photo_services", "google_server.py")
CLIENT_ID = "123456789012-journey.apps.example.org"
CLIENT_SECRET = "abcdefghijklmnopqrstuvwx"
ACCOUNT = "Google+ Photos: tester@example.org"


def keychain_item(s):
    return keyring_secret(s, 'Ordalith: Google+ Photos')


def server_calls(state):
    path = os.path.join(state, "calls.jsonl")
    if not os.path.exists(path):
        return []
    with open(path) as f:
        return [json.loads(line) for line in f if line.strip()]


def api_calls(state, method, path_end):
    return [c for c in server_calls(state) if c["method"] == method and c["path"].endswith(path_end)]


def red_pixels(s, control):
    """How many pixels of the control on the screen are the red of Summer's picture."""
    import numpy
    from PIL import Image
    x, y, w, h = extents(control)
    with Image.open(s.screenshot(os.path.join(s.dir, "entry.png"))) as im:
        shot = numpy.asarray(im.convert("RGB").crop((x, y, x + w, y + h))).astype(int)
    return int(numpy.count_nonzero((shot[..., 0] > 150) & (shot[..., 1] < 70) & (shot[..., 2] < 70)))


def entry(s, browser, name):
    return photos.browser_entry(s, browser, name)


def tree_entry(s, browser, name):
    return photos.folder_tree_entry(s, browser, name)


def journey():
    require_tools("gdbus", "gnome-keyring-daemon", "secret-tool", "curl", "xdg-open")
    with Session(accessibility=True) as s:
        start_keyring(s)

        state = os.path.join(s.dir, "google")
        os.makedirs(state)
        server = subprocess.Popen(["/usr/bin/python3", SERVER, state, CLIENT_ID, CLIENT_SECRET],
                                  stdout=subprocess.DEVNULL, stderr=open(os.path.join(s.dir, "server.log"), "w"))
        s._processes.append(server)
        wait_until(lambda: os.path.exists(os.path.join(state, "port")), 30, "the Google test server",
                   doomed=lambda: "it ended with status %d (its log: server.log)" % server.returncode
                   if server.poll() is not None else None)
        with open(os.path.join(state, "port")) as f:
            base = "http://127.0.0.1:" + f.read().strip()
        # Only the user's web browser is played: it follows the redirect to the program.
        browser_script = os.path.join(s.dir, "browser.sh")
        with open(browser_script, "w") as f:
            f.write('#!/bin/sh\necho "$1" >> "%s"\nexec curl -s -L -o /dev/null "$1"\n' % os.path.join(s.dir, "opened.txt"))
        os.chmod(browser_script, stat.S_IRWXU)
        os.environ.update({"OD_GOOGLE_CLIENT_ID": CLIENT_ID, "OD_GOOGLE_CLIENT_SECRET": CLIENT_SECRET,
                           "OD_GOOGLE_AUTH_URL": base + "/auth", "OD_GOOGLE_TOKEN_URL": base + "/token",
                           "OD_GOOGLE_PHOTOS_API_URL": base, "BROWSER": browser_script,
                           "XDG_CURRENT_DESKTOP": "X-Generic"})

        folder = os.path.join(s.home, "Pictures", "camera")
        names = photos.camera_folder(folder, 20, (640, 480), distinct=20)
        s.launch("-browser", folder)
        browser = s.wait_front_window("^camera$", min_width=800)

        # Sign in by real clicks; the browser script does the rest.
        s.menu(browser, "File", "Share", "Sign In to Google+…")
        wait_until(lambda: keychain_item(s), 60, "the account's keychain item")
        s.wait_no_window("^Sign In to Google\\+$")
        record = base64.b64decode(keychain_item(s))
        assert b"rt-0" in record and b"at-" not in record, "only the refresh token is kept: %r" % record
        # No access token lands in any file of the home folder (settings, caches).
        for top, _, files in os.walk(s.home):
            for n in files:
                if n.lower().endswith((".jpg", ".png")):
                    continue
                with open(os.path.join(top, n), "rb") as f:
                    assert b"at-1" not in f.read(), os.path.join(top, n)
        # The account's folder in the tree with its three albums.
        tree_entry(s, browser, ACCOUNT)

        # Twenty pictures into a new album.
        photos.click_first_thumbnail(s, browser)
        s.key(browser, "ctrl+a")
        s.menu(browser, "File", "Share", "Google+…")
        dialog = s.wait_window("^Upload to Google\\+$")
        upload = s.wait_control(dialog, name="Upload", role="push button")
        s.press(s.wait_control(dialog, name="New Album", role="radio button"))
        type_into(s, dialog, s.wait_control(dialog, name="Album Name", role="text"), "Trip")
        wait_until(lambda: is_enabled(upload), 30, "Upload enabled once the albums arrived")
        # The server reads the pictures slowly, so that the upload can be caught at a file.
        with open(os.path.join(state, "scenario.json"), "w") as f:
            json.dump({"upload": "slow", "chunk": 4096, "delay": 0.05}, f)
        s.press(upload)
        s.wait_no_window("^Upload to Google\\+$")
        s.menu(browser, "Window", "Photo Service Activity")
        activity = s.wait_window("^Photo Service Activity$")
        table = s.wait_control(activity, name="Requests", role="table")

        # Pause while a file is being sent (Pause is offered only then: between two files
        # a press may find it gone, and is tried again).
        cell = wait_until(lambda: table.get_table_iface().get_accessible_at(0, 1), 30, "the request's row")
        x, y, w, h = extents(cell)
        s.click(x + w // 2, y + h // 2)
        pause = s.wait_control(activity, name="Pause", role="push button")
        resume = s.wait_control(activity, name="Resume", role="push button")

        def paused():
            if is_enabled(resume):
                return True
            if is_enabled(pause):
                s.press(pause)
            return False
        wait_until(paused, 120, "the upload paused", interval=0.2)
        assert not is_enabled(pause)
        # Held: once what was on its way has arrived, no further file goes and the request
        # does not move on.
        count = lambda: (len(api_calls(state, "POST", "/v1/uploads")), len(api_calls(state, "POST", ":batchCreate")))
        held = wait_steady(lambda: (count(),), 60, "the calls while paused", interval=1.5)[0]
        assert held[0] < 20 and held[0] - 1 <= held[1] <= held[0], held
        held_row = table_row(table, 0)
        assert "Upload completed successfully" not in held_row, held_row
        since = time.monotonic()

        def still_held():
            assert count() == held, (count(), held)
            assert table_row(table, 0) == held_row, (table_row(table, 0), held_row)
            return time.monotonic() - since >= 3
        wait_until(still_held, 30, "the upload to stay held for 3 s", interval=0.3)
        with open(os.path.join(state, "scenario.json"), "w") as f:
            json.dump({}, f)
        s.press(resume)
        wait_until(lambda: "Upload completed successfully" in table_row(table, 0), 180,
                   "the request to complete (row: %r)" % (table_row(table, 0),))
        assert "Uploading 20 files" in table_row(table, 0), table_row(table, 0)
        creates = api_calls(state, "POST", "/v1/albums")
        assert [c["json"]["album"]["title"] for c in creates] == ["Trip"], creates
        uploads = api_calls(state, "POST", "/v1/uploads")
        assert len(uploads) == 20, len(uploads)
        sent = sorted(c["headers"]["X-Goog-Upload-File-Name"] for c in uploads)
        assert sent == sorted(names), sent
        s.key(activity, "ctrl+w")

        # The account's folder shows its albums, the new one among them; an album with
        # pictures shows its cover (Summer's: its one red picture), an empty one does not.
        s.activate(browser)
        s.press(tree_entry(s, browser, ACCOUNT))
        for album in ("Summer", "Winter", "Made Here", "Trip"):
            entry(s, browser, album)
        wait_until(lambda: red_pixels(s, entry(s, browser, "Summer")) > 400, 60, "Summer's red cover")
        assert red_pixels(s, entry(s, browser, "Winter")) == 0, "an empty album shows no cover"

        # One picture of an album this program made leaves it.
        photos.double_click(s, entry(s, browser, "Made Here"))
        s.press(entry(s, browser, "one.png"), keys_follow=True)
        s.key(browser, "Delete")
        # A service has no Trash: the removal is asked first, and nothing is sent before.
        s.wait_control(None, name=r"^Delete 1 picture from .+\? This cannot be undone\.$", role="label", timeout=30)
        assert not api_calls(state, "POST", ":batchRemoveMediaItems"), "removed before the question was answered"
        s.press(s.wait_control(None, name="^Delete$", role="push button"))
        wait_until(lambda: len(api_calls(state, "POST", ":batchRemoveMediaItems")) == 1, 60, "one removal")
        removed = api_calls(state, "POST", ":batchRemoveMediaItems")
        assert removed[0]["path"] == "/v1/albums/alb-3:batchRemoveMediaItems", removed
        assert len(removed[0]["json"]["mediaItemIds"]) == 1, removed

        # The pictures of "Trip" copied into a folder: twenty files dated by the service.
        target = os.path.join(s.home, "Downloaded")
        os.makedirs(target)
        s.press(tree_entry(s, browser, ACCOUNT))
        photos.double_click(s, entry(s, browser, "Trip"))
        s.press(entry(s, browser, names[0]), keys_follow=True)
        s.key(browser, "ctrl+a")
        s.menu(browser, "Edit", "Copy To…")
        fill_copy_to_panel(s, target)
        wait_until(lambda: len(os.listdir(target)) == 20, 180, "twenty downloaded files")
        got = sorted(os.listdir(target))
        assert got == sorted(names), got
        stamps = [os.stat(os.path.join(target, n)).st_mtime for n in got]
        assert all(time.gmtime(t).tm_year == 2022 and time.gmtime(t).tm_mon == 2 for t in stamps), stamps
        for n in got:
            with open(os.path.join(target, n), "rb") as a, open(os.path.join(folder, n), "rb") as b:
                assert a.read() == b.read(), n

        # File > Import… of one selected picture, and Import All… of an album's pictures,
        # each into the folder typed into the panel: the service's picture, its size and
        # colour as Pillow reads them, and nothing else.
        for album, command, picture, size, colour in (("Made Here", "Import…", "two.png", (2, 3), (10, 10, 200)),
                                                       ("Summer", "Import All…", "beach.png", (4, 3), (200, 10, 10))):
            into = os.path.join(s.home, "Imported from " + album)
            os.makedirs(into)
            # The folder tree lists the new folder above the account's entry: pressed
            # before, the entry's place was the row the new one then pushed down.
            tree_entry(s, browser, os.path.basename(into))
            s.press(tree_entry(s, browser, ACCOUNT))
            photos.double_click(s, entry(s, browser, album))
            # The album's list is filled again when the service's answer comes: an entry
            # found in the first filling may be gone before it is pressed.
            s.press(lambda: entry(s, browser, picture))
            s.menu(browser, "File", command)
            fill_folder_panel(s, s.wait_window("^Select a Folder : Import$", 60), "^Select a Folder : Import$", into)
            wait_until(lambda: os.path.exists(os.path.join(into, picture)), 180, "%s imported by %s" % (picture, command))
            with Image.open(os.path.join(into, picture)) as im:
                assert im.size == size and im.convert("RGB").getpixel((0, 0)) == colour, (im.size, im.mode)
            assert os.listdir(into) == [picture], os.listdir(into)

        # Sign out: the keychain item and the account's folder go.
        s.menu(browser, "File", "Share", "Sign Out of Google+")
        wait_until(lambda: not keychain_item(s), 30, "the keychain item removed")
        wait_until(lambda: s.control(browser, name=re.escape(ACCOUNT), role="table cell") is None, 30, "the account's folder gone")


if __name__ == "__main__":
    main(journey)
