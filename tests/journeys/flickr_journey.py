#!/usr/bin/python3
"""Flickr from the browser: sign in through File > Share with the web browser's hand-back,
upload three camera pictures into a new photo set, follow the request in Window > Photo
Service Activity, sign out.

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
import stat
import subprocess
import sys

import photos
from journey import Session, is_enabled, main, require_tools, table_row, wait_until

HERE = os.path.dirname(os.path.abspath(__file__))
SERVER = os.path.join(HERE, "..", "photo_services", "flickr_server.py")
DESKTOP_ENTRY = os.path.join(HERE, "..", "..", "Resources", "freedesktop", "ordalith.desktop")
API_KEY = "0123456789abcdef0123456789abcdef"
API_SECRET = "0123456789abcdef"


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
        wait_until(lambda: os.path.exists(os.path.join(state, "port")), 30, "the Flickr fake")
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
        wait_until(lambda: s.controls(dialog, name="tester", role="label"), 30, "the dialog signed in as tester")
        upload = s.wait_control(dialog, name="Upload", role="push button")
        s.press(s.wait_control(dialog, name="New Photo Set", role="radio button"))
        wait_until(lambda: is_enabled(upload), 30, "Upload enabled once the sets arrived")
        s.press(upload)
        s.wait_no_window("^Upload to Flickr$")

        s.menu(browser, "Window", "Photo Service Activity")
        activity = s.wait_window("^Photo Service Activity$")
        table = s.wait_control(activity, name="Requests", role="table")
        wait_until(lambda: "Upload completed successfully" in table_row(table, 0), 120,
                   "the request to complete (row: %r)" % (table_row(table, 0),))

        calls = server_calls(state)
        steps = [c["method"] or c["path"] for c in calls]
        assert steps == ["/services/oauth/request_token", "/services/oauth/authorize", "/services/oauth/access_token",
                         "flickr.photosets.getList"] + ["/services/upload/"] * 3 + \
            ["flickr.photosets.create", "flickr.photosets.addPhoto", "flickr.photosets.addPhoto"], steps
        for c in calls:
            assert not c["problems"], c
        uploads = [c for c in calls if c["path"] == "/services/upload/"]
        assert sorted(c["upload"]["filename"] for c in uploads) == sorted(names), uploads
        for index, c in enumerate(uploads, start=1):
            source = os.path.join(folder, c["upload"]["filename"])
            assert subprocess.run(["cmp", source, os.path.join(state, "upload-%d.bin" % index)]).returncode == 0, c
        create = next(c for c in calls if c["method"] == "flickr.photosets.create")
        assert create["params"]["title"] == "New Album" and create["params"]["primary_photo_id"] == "90001", create

        # Sign out: the keychain item goes.
        s.menu(browser, "File", "Share", "Sign Out of Flickr")
        wait_until(lambda: not keychain_item(s), 30, "the keychain item removed")


if __name__ == "__main__":
    main(journey)
