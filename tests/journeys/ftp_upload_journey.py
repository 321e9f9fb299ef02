#!/usr/bin/python3
"""The browser's File > Share > Web Server: two pictures and a folder of camera JPEGs in
three levels sent to a loopback FTP server (pyftpdlib, tests/photo_services/ftp_server.py)
once in plain FTP and once to a server that offers explicit TLS; an anonymous login
for an empty name; a wrong password refused in the activity window; the image window's
toolbar Share > Web Server sending its file. A password an
earlier version left in the preferences file moves into the keyring at the start.

The verdict is the servers' own trees (diff -r against the local folder), their command
logs (AUTH TLS before PASS), the keyring read back with secret-tool, and grep: the
password is in no file of the home folder."""
import os
import plistlib
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "photo_services"))

import photos
from journey import (Session, extents, full_size, idle_before, keyring_secret, main, require_tools, start_keyring,
                     stored_preferences, table_row, type_into, wait_until)

SERVER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "photo_services", "ftp_server.py")
PASSWORD = "pw-of-the-journey-7d1c"


def start_server(s, name, *options):
    state = os.path.join(s.dir, name)
    root = os.path.join(state, "root")
    os.makedirs(root)
    server = subprocess.Popen(["/usr/bin/python3", SERVER, state, root, "me", PASSWORD, *options],
                              stdout=subprocess.DEVNULL, stderr=open(os.path.join(state, "server.log"), "w"))
    s._processes.append(server)
    wait_until(lambda: os.path.exists(os.path.join(state, "port")), 30, "the %s FTP server" % name,
               doomed=lambda: "it ended with status %d (its log: server.log)" % server.returncode
               if server.poll() is not None else None)
    with open(os.path.join(state, "port")) as f:
        return state, root, f.read().strip()


def commands(state):
    with open(os.path.join(state, "commands.log")) as f:
        return f.read().splitlines()


def set_field(s, window, field, value):
    if value:
        type_into(s, window, field, value)
        return
    x, y, w, h = extents(field)
    s.activate(window)
    s.click(x + w // 2, y + h // 2, keys_follow=True)
    s.key(window, "ctrl+a")
    s.key(window, "BackSpace")
    s.key(window, "Tab")


def shown_windows(s):
    return set(s.run(["xdotool", "search", "--onlyvisible", "--classname", "."], check=False).split())


def keyring_password(s):
    return keyring_secret(s, 'Ordalith: FTP upload')


def journey():
    require_tools("gnome-keyring-daemon", "secret-tool", "gdbus", "openssl", "diff")
    with Session(accessibility=True) as s:
        start_keyring(s)
        plain, plain_root, plain_port = start_server(s, "plain")
        tls, tls_root, tls_port = start_server(s, "tls", "tls")
        os.environ["OD_PHOTO_SERVICES_CA_FILE"] = os.path.join(tls, "cert.pem")

        # Two pictures and a folder of camera pictures three levels deep.
        size, per_level = ((2000, 1500), 100) if full_size() else ((320, 240), 10)
        top = os.path.join(s.home, "Pictures", "upload")
        photos.camera_folder(top, 2, size, distinct=2, name="photo_%d.jpg")
        camera = os.path.join(top, "camera")
        photos.camera_folder(camera, per_level, size, distinct=4, name="IMG_%05d.jpg")
        photos.camera_folder(os.path.join(camera, "day 2"), per_level, size, distinct=4, name="IMG_2%04d.jpg")
        photos.camera_folder(os.path.join(camera, "day 2", "evening"), per_level, size, distinct=4,
                             name="IMG_3%04d.jpg")

        # A password an earlier version kept in the preferences file.
        prefs = os.path.join(s.home, ".config", "Ordalith")
        os.makedirs(prefs, exist_ok=True)
        with open(os.path.join(prefs, "com.quenbright.ordalith9.plist"), "wb") as f:
            plistlib.dump({"ODURLPassword": "left-over-pw-93a"}, f)

        s.launch("-browser", top)
        browser = s.wait_front_window("^upload$", min_width=800)
        wait_until(lambda: keyring_password(s) == "left-over-pw-93a", 30, "the leftover password in the keyring")
        photos.click_first_thumbnail(s, browser, count=2)
        s.key(browser, "ctrl+a")

        activity = None
        row = 0

        def from_browser():
            s.menu(browser, "File", "Share", "Web Server")

        def upload(port, user, password, folder, choose=from_browser):
            nonlocal activity, row
            choose()
            dialog = s.wait_window("^Upload to Web Server$")
            set_field(s, dialog, s.wait_control(dialog, name="Server", role="text"), "127.0.0.1:" + port)
            set_field(s, dialog, s.wait_control(dialog, name="User Name", role="text"), user)
            set_field(s, dialog, s.wait_control(dialog, name="Password", role="password text"), password)
            set_field(s, dialog, s.wait_control(dialog, name="Folder", role="text"), folder)
            s.press(s.wait_control(dialog, name="OK", role="push button"))
            s.wait_no_window("^Upload to Web Server$")
            if activity is None:
                s.menu(browser, "Window", "Photo Service Activity")
                activity = s.wait_window("^Photo Service Activity$")
            table = s.wait_control(activity, name="Requests", role="table")
            mine = row
            row += 1

            def ended():
                cells = table_row(table, mine)
                return any(t in " ".join(cells) for t in ("completed successfully", "refused", "Failed", "cannot"))
            wait_until(ended, 300, "the upload to end (row: %r)" % (table_row(table, mine),))
            return " ".join(table_row(table, mine))

        def same_tree(served):
            for name in ("photo_0.jpg", "photo_1.jpg"):
                r = subprocess.run(["cmp", os.path.join(top, name), os.path.join(served, name)])
                assert r.returncode == 0, name
            r = subprocess.run(["diff", "-r", "-x", ".*", camera, os.path.join(served, "camera")],
                               capture_output=True, text=True)
            assert r.returncode == 0, r.stdout[-2000:] + r.stderr[-2000:]

        # Plain FTP, with a user and password.
        status = upload(plain_port, "me", PASSWORD, "/site")
        assert "Upload completed successfully" in status, status
        same_tree(os.path.join(plain_root, "user", "site"))
        assert commands(plain).count("USER me") == 1, "one connection for the selection"
        assert keyring_password(s) == PASSWORD, "the password in the keyring"
        assert "ODURLPassword" not in stored_preferences(s), "the leftover password still in the preferences"

        # The server that offers TLS: the login goes after AUTH TLS.
        status = upload(tls_port, "me", PASSWORD, "/site")
        assert "Upload completed successfully" in status, status
        same_tree(os.path.join(tls_root, "user", "site"))
        log = commands(tls)
        assert "AUTH TLS" in log and log.index("AUTH TLS") < log.index("PASS ***"), log[:8]

        # A wrong password: refused, and no file sent.
        status = upload(plain_port, "me", "not-the-password", "/refused")
        assert "refused" in status and "completed successfully" not in status, status
        assert not os.path.exists(os.path.join(plain_root, "user", "refused", "photo_0.jpg"))
        # One notice says which files did not go up, and why.
        def notices():
            return [c.get_name() for c in s.controls(None, role="label") if "not uploaded" in (c.get_name() or "")]
        found = wait_until(notices, 60, "the notice naming the files not uploaded",
                           doomed=idle_before(s, notices, "the notice naming the files not uploaded"))
        assert len(found) == 1 and "refused" in found[0], found
        dialogs = [w for w in s.app_windows() if "DIALOG" in s.window_type(w)]
        assert len(dialogs) == 1, "dialogs: %s" % [s.title(w) for w in dialogs]
        s.key(dialogs[0], "Return")
        wait_until(lambda: dialogs[0] not in s.app_windows(), 20, "the notice closed")

        # An empty name logs in anonymously.
        status = upload(plain_port, "", "", "/anon")
        assert "Upload completed successfully" in status, status
        assert os.path.exists(os.path.join(plain_root, "anonymous", "anon", "photo_0.jpg"))
        assert "USER anonymous" in commands(plain)

        # The image window's toolbar: Share > Web Server sends its saved file. The file is
        # handed to the running program.
        s.launch(os.path.join(top, "photo_1.jpg"))
        window = s.wait_front_window(r"photo_1\.jpg")

        def from_image_window():
            # The toolbar's menu is walked by keys (its pop-up has the keys while it is up):
            # the first Down lands on "Send by E-mail", the second on "Web Server".
            s.activate(window)
            before = shown_windows(s)
            s.press(s.wait_control(window, name="Share"))
            wait_until(lambda: shown_windows(s) - before, 10, "the Share menu")
            s.key(None, "Down", "Down", "Return")
        status = upload(plain_port, "me", PASSWORD, "/window", from_image_window)
        assert "Upload completed successfully" in status, status
        r = subprocess.run(["cmp", os.path.join(top, "photo_1.jpg"),
                            os.path.join(plain_root, "user", "window", "photo_1.jpg")])
        assert r.returncode == 0, "the image window's file on the server"

        # Neither password was written into any file of the home folder.
        for secret in (PASSWORD, "not-the-password", "left-over-pw-93a"):
            r = subprocess.run(["grep", "-rl", "--", secret, s.home], capture_output=True, text=True)
            assert r.returncode == 1, "the password in " + r.stdout


if __name__ == "__main__":
    main(journey)
