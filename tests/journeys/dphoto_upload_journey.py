#!/usr/bin/python3
"""DPhoto from the browser: sign in through File > Share, upload three camera pictures
into a new album, follow the request in Window > Photo Service Activity, sign out.

A loopback HTTPS server (tests/photo_services/dphoto_server.py, its certificate made
now) plays DPhoto and checks every call; the account lands in a private
gnome-keyring on the journey's own session bus (read back with secret-tool), and a small
notification server on that bus records the closing notice."""
import json
import os
import subprocess
import sys
import textwrap

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "photo_services"))

import photos
from journey import (Session, is_enabled, keyring_secret, main, require_tools, serve_on_session_bus, sha256,
                     start_keyring, table_row, type_into, wait_until)

SERVER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "photo_services", "dphoto_server.py")
APP_KEY = "0123456789abcdef0123456789abcdef"
APP_SECRET = "fedcba9876543210fedcba9876543210"

NOTIFICATION_SERVER = textwrap.dedent("""
    import gi
    gi.require_version("Gio", "2.0")
    from gi.repository import Gio, GLib
    XML = '''<node><interface name="org.freedesktop.Notifications">
      <method name="Notify">
        <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
        <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
        <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/><arg type="u" direction="out"/>
      </method>
    </interface></node>'''
    info = Gio.DBusNodeInfo.new_for_xml(XML).interfaces[0]
    def call(connection, sender, path, interface, method, params, invocation):
        invocation.return_value(GLib.Variant("(u)", (1,)))
    def acquired(connection, name):
        connection.register_object("/org/freedesktop/Notifications", info, call, None, None)
    Gio.bus_own_name(Gio.BusType.SESSION, "org.freedesktop.Notifications", 0, acquired, None, None)
    GLib.MainLoop().run()
""")


def keychain_item(s):
    return keyring_secret(s, 'Ordalith: dPhoto')


def server_calls(state):
    path = os.path.join(state, "calls.jsonl")
    if not os.path.exists(path):
        return []
    with open(path) as f:
        return [json.loads(line) for line in f if line.strip()]


def journey():
    require_tools("dbus-monitor", "gdbus", "gnome-keyring-daemon", "secret-tool", "openssl")
    with Session(accessibility=True) as s:
        # The keyring and the notices on the journey's own bus.
        start_keyring(s)
        told = serve_on_session_bus(s, "org.freedesktop.Notifications", NOTIFICATION_SERVER,
                                    "org.freedesktop.Notifications")

        state = os.path.join(s.dir, "dphoto")
        os.makedirs(state)
        server = subprocess.Popen(["/usr/bin/python3", SERVER, state, APP_KEY, APP_SECRET],
                                  stdout=subprocess.DEVNULL, stderr=open(os.path.join(s.dir, "server.log"), "w"))
        s._processes.append(server)
        wait_until(lambda: os.path.exists(os.path.join(state, "port")), 30, "the DPhoto test server",
                   doomed=lambda: "it ended with status %d (its log: server.log)" % server.returncode
                   if server.poll() is not None else None)
        with open(os.path.join(state, "port")) as f:
            port = f.read().strip()
        os.environ.update({"OD_DPHOTO_APP_KEY": APP_KEY, "OD_DPHOTO_APP_SECRET": APP_SECRET,
                           "OD_DPHOTO_API_URL": "https://127.0.0.1:" + port,
                           "OD_PHOTO_SERVICES_CA_FILE": os.path.join(state, "cert.pem")})

        folder = os.path.join(s.home, "Pictures", "camera")
        names = photos.camera_folder(folder, 3, (1600, 1200), distinct=3)
        s.launch("-browser", folder)
        browser = s.wait_front_window("^camera$", min_width=800)

        # Sign in by clicks and typing.
        s.menu(browser, "File", "Share", "Sign In to DPHOTO…")
        sheet = s.wait_window("^Sign In to DPHOTO$")
        type_into(s, sheet, s.wait_control(sheet, name="User Name", role="text"), "me@example.org")
        type_into(s, sheet, s.wait_control(sheet, name="Password", role="password text"), "secret-pw")
        s.press(s.wait_control(sheet, name="Log In", role="push button"))
        s.wait_no_window("^Sign In to DPHOTO$")
        wait_until(lambda: keychain_item(s), 30, "the account's keychain item")

        # The three pictures into a new album.
        photos.click_first_thumbnail(s, browser)
        s.key(browser, "ctrl+a")
        s.menu(browser, "File", "Share", "Upload to DPHOTO…")
        dialog = s.wait_window("^Upload to DPHOTO$")
        upload = s.wait_control(dialog, name="Upload", role="push button")
        s.press(s.wait_control(dialog, name="New Album", role="radio button"))
        wait_until(lambda: is_enabled(upload), 30, "Upload enabled once the albums arrived")
        s.press(upload)
        s.wait_no_window("^Upload to DPHOTO$")

        s.menu(browser, "Window", "Photo Service Activity")
        activity = s.wait_window("^Photo Service Activity$")
        table = s.wait_control(activity, name="Requests", role="table")
        wait_until(lambda: "Upload completed successfully" in table_row(table, 0), 120,
                   "the request to complete (row: %r)" % (table_row(table, 0),))
        assert "Uploading 3 files" in table_row(table, 0), table_row(table, 0)

        calls = server_calls(state)
        endpoints = [c["endpoint"] for c in calls]
        # The album lists (the upload dialog's and the browser's account folder) aside.
        assert "user/getContents" in endpoints, endpoints
        assert [e for e in endpoints if e != "user/getContents"] == ["user/xauth", "album/create"] + \
            ["user/checkUploads", "file/upload"] * 3, endpoints
        for c in calls:
            assert not c["problems"], c
            assert c["user_agent"] == "OrdalithDPhotoClient", c
        uploads = [c for c in calls if c["endpoint"] == "file/upload"]
        assert all(c["fields"]["album_id"] == "new-77" for c in uploads), uploads
        sent = sorted(c["upload"]["filename"] for c in uploads)
        assert sent == sorted(names), sent
        for c in uploads:
            assert c["upload"]["sha256"] == sha256(os.path.join(folder, c["upload"]["filename"])), c
        wait_until(lambda: told("Upload to DPHOTO", "Upload completed successfully"), 30, "the closing notice")
        with open(os.path.join(s.dir, "dbus-monitor-org.freedesktop.Notifications.log"), errors="replace") as f:
            notices = f.read().count("member=Notify")
        assert notices == 1, "%d notices" % notices

        # Sign out: the keychain item goes.
        s.menu(browser, "File", "Share", "Sign Out of DPHOTO")
        wait_until(lambda: not keychain_item(s), 30, "the keychain item removed")


if __name__ == "__main__":
    main(journey)
