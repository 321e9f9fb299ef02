#!/usr/bin/python3
"""Google+ (Google Photos) from the browser: sign in through File > Share (the sign-in
happens in the user's web browser: here a BROWSER script that follows the sign-in
page's redirect with curl), the account's folder in the folder tree with its albums,
twenty camera pictures into a new album "Trip", one picture taken out of an album this
program made, and the pictures of "Trip" copied into a folder, dated by the service.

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

import photos
from journey import (Session, fill_folder_panel, is_enabled, keyring_secret, main, require_tools,
                     start_keyring, table_row, type_into, wait_until)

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
        wait_until(lambda: os.path.exists(os.path.join(state, "port")), 30, "the Google test server")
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
        s.press(upload)
        s.wait_no_window("^Upload to Google\\+$")
        s.menu(browser, "Window", "Photo Service Activity")
        activity = s.wait_window("^Photo Service Activity$")
        table = s.wait_control(activity, name="Requests", role="table")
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

        # The account's folder shows its albums, the new one among them.
        s.activate(browser)
        s.press(tree_entry(s, browser, ACCOUNT))
        for album in ("Summer", "Winter", "Made Here", "Trip"):
            entry(s, browser, album)

        # One picture of an album this program made leaves it.
        photos.double_click(s, entry(s, browser, "Made Here"))
        s.press(entry(s, browser, "one.png"))
        s.key(browser, "Delete")
        wait_until(lambda: len(api_calls(state, "POST", ":batchRemoveMediaItems")) == 1, 60, "one removal")
        removed = api_calls(state, "POST", ":batchRemoveMediaItems")
        assert removed[0]["path"] == "/v1/albums/alb-3:batchRemoveMediaItems", removed
        assert len(removed[0]["json"]["mediaItemIds"]) == 1, removed

        # The pictures of "Trip" copied into a folder: twenty files dated by the service.
        target = os.path.join(s.home, "Downloaded")
        os.makedirs(target)
        s.press(tree_entry(s, browser, ACCOUNT))
        photos.double_click(s, entry(s, browser, "Trip"))
        s.press(entry(s, browser, names[0]))
        s.key(browser, "ctrl+a")
        s.menu(browser, "Edit", "Copy To…")
        panel = wait_until(lambda: s.windows("Copy selected Files to"), 60, "the folder panel", interval=0.3)[0]
        fill_folder_panel(s, panel, "Copy selected Files to", target)
        wait_until(lambda: len(os.listdir(target)) == 20, 180, "twenty downloaded files")
        got = sorted(os.listdir(target))
        assert got == sorted(names), got
        stamps = [os.stat(os.path.join(target, n)).st_mtime for n in got]
        assert all(time.gmtime(t).tm_year == 2022 and time.gmtime(t).tm_mon == 2 for t in stamps), stamps
        for n in got:
            with open(os.path.join(target, n), "rb") as a, open(os.path.join(folder, n), "rb") as b:
                assert a.read() == b.read(), n

        # Sign out: the keychain item and the account's folder go.
        s.menu(browser, "File", "Share", "Sign Out of Google+")
        wait_until(lambda: not keychain_item(s), 30, "the keychain item removed")
        wait_until(lambda: s.control(browser, name=re.escape(ACCOUNT), role="table cell") is None, 30, "the account's folder gone")


if __name__ == "__main__":
    main(journey)
