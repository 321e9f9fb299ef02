#!/usr/bin/python3
"""The photo services' accounts window and locr: the browser a launch opens asks
nothing, the first one the user opens by hand (File > New Browser Window) asks about the
accounts, "Show Accounts Manager" brings Window > Accounts…, locr's Sign In there takes a
typed name and password, the row then shows the name with only its Sign Out enabled;
ten camera pictures go to locr through File > Share > "Upload to Locr…" at 800 pixels
wide; the browser's folder "Locr Photos: tester" lists the 45 albums, each drawn with
its thumbnail, and Copy To…
downloads an album's 30 photos; Sign Out in the window removes the account and the
folder, and File > Share > "Sign In to Locr…" signs in again.

A loopback server (tests/photo_services/locr_server.py) plays locr and logs every call;
the account lands in a private gnome-keyring on the journey's own session bus (read
back with secret-tool), and the password is looked for in every file of the home and
of the program's logs."""
import json
import os
import re
import subprocess

from PIL import Image

import photos
from journey import (Session, extents, fill_copy_to_panel, idle_before, is_enabled, is_showing, keyring_secret, main,
                     require_tools, start_keyring, type_into, wait_until)

SERVER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "photo_services", "locr_server.py")
APP_KEY = "locr-journey-key"
USER = "tester"
PASSWORD = "Sesame-Locr-4711"


def server_calls(state):
    path = os.path.join(state, "calls.jsonl")
    if not os.path.exists(path):
        return []
    with open(path) as f:
        return [json.loads(line) for line in f if line.strip()]


def photo_bytes(pid, size):
    """The bytes the fake serves for a photo (as locr_server.py makes them)."""
    return b"\xff\xd8\xff\xe0" + ("%s-%s-" % (pid, size)).encode() * 50 + b"\xff\xd9"


def double_click(s, control):
    x, y, w, h = extents(control)
    s.click(x + w // 2, y + h // 2)
    s.run(["xdotool", "click", "--repeat", "2", "--delay", "80", "1"])


def entry(s, browser, name, timeout=60):
    """An entry of the browser's main area (a thumbnail's list item)."""
    return s.wait_control(browser, name=re.escape(name), role="list item", timeout=timeout)


def tree_entry(s, browser, name):
    return s.wait_control(browser, name=re.escape(name), role="table cell", timeout=60)


def shows_cover(s, control):
    """Whether the entry's area on the screen holds the fake's album thumbnail (blue,
    32/96/192), which the plain folder icon does not."""
    x, y, w, h = extents(control)
    with Image.open(s.screenshot(os.path.join(s.dir, "albums.png"))) as shot:
        area = shot.convert("RGB").crop((x, y, x + w, y + h))
        blue = sum(1 for r, g, b in area.getdata() if abs(r - 32) < 40 and abs(g - 96) < 40 and abs(b - 192) < 40)
    return blue >= 100


def log_in(s):
    """The account's name and password typed into the sign-in sheet, and Log In."""
    sheet = s.wait_window("^Sign In to Locr$", timeout=30)
    type_into(s, sheet, s.wait_control(sheet, name="User Name", role="text"), USER)
    type_into(s, sheet, s.wait_control(sheet, name="Password", role="password text"), PASSWORD)
    s.press(s.wait_control(sheet, name="Log In", role="push button"))
    s.wait_no_window("^Sign In to Locr$")


def files_holding(root, text):
    needle = text.encode()
    found = []
    for folder, _, files in os.walk(root):
        for name in files:
            path = os.path.join(folder, name)
            try:
                with open(path, "rb") as f:
                    if needle in f.read():
                        found.append(path)
            except OSError:
                pass
    return found


def journey():
    require_tools("gdbus", "gnome-keyring-daemon", "secret-tool")
    with Session(accessibility=True, photo_service_note=True) as s:
        start_keyring(s)
        state = os.path.join(s.dir, "locr")
        os.makedirs(state)
        server = subprocess.Popen(["/usr/bin/python3", SERVER, state, APP_KEY, USER, PASSWORD, "45"],
                                  stdout=subprocess.DEVNULL, stderr=open(os.path.join(s.dir, "server.log"), "w"))
        s._processes.append(server)
        wait_until(lambda: os.path.exists(os.path.join(state, "port")), 30, "the locr test server",
                   doomed=lambda: "it ended with status %d (its log: server.log)" % server.returncode
                   if server.poll() is not None else None)
        with open(os.path.join(state, "port")) as f:
            port = f.read().strip()
        os.environ.update({"OD_LOCR_APP_KEY": APP_KEY, "OD_LOCR_API_URL": "http://127.0.0.1:%s/api/" % port})

        folder = os.path.join(s.home, "Pictures", "camera")
        names = photos.camera_folder(folder, 10, (3000, 2000), distinct=10)
        s.launch("-browser", folder)
        browser = s.wait_window("^camera$")

        # The first browser the user opens asks, answered with the accounts window.
        s.menu(browser, "File", "New Browser Window")
        other = lambda: next((w for w in s.windows("^camera$") if w != browser), None)
        opened = wait_until(other, 30, "the browser the user opened",
                            doomed=idle_before(s, other, "the browser the user opened"))
        s.press(s.wait_control(None, name="Show Accounts Manager", role="push button"))
        accounts = s.wait_window("^Accounts$")
        wait_until(lambda: len(s.controls(accounts, name="Not signed in", role="label")) == 4, 30,
                   "four accounts signed out")
        # Each service that cannot sign in says why in the window, not only in a tooltip.
        disabled = [b.get_name() for b in s.controls(accounts, name="Sign In to .*", role="push button")
                    if not is_enabled(b)]
        reasons = [c.get_name() for c in s.controls(accounts, name=".* is not configured in this build", role="label")
                   if is_showing(c)]
        assert disabled and len(reasons) == len(disabled), "disabled %r, reasons shown %r" % (disabled, reasons)
        sign_in = s.wait_control(accounts, name="Sign In to Locr", role="push button")
        sign_out = s.wait_control(accounts, name="Sign Out of Locr", role="push button")
        assert is_enabled(sign_in) and not is_enabled(sign_out)

        s.press(sign_in)
        log_in(s)
        s.wait_control(accounts, name=USER, role="label")
        wait_until(lambda: not is_enabled(sign_in) and is_enabled(sign_out), 30, "only locr's Sign Out enabled")
        assert len(s.controls(accounts, name="Not signed in", role="label")) == 3
        assert not is_enabled(s.control(accounts, name="Sign Out of Flickr", role="push button"))
        record = keyring_secret(s, "Ordalith: Locr")
        assert record, "no keyring item for the account"
        calls = server_calls(state)
        assert calls[0]["method"] == "get_account", calls
        assert all(c["auth"] == USER and PASSWORD not in c["query"] for c in calls), calls
        # The account's folder asks for its albums in pages of 20 (each browser root has one).
        wait_until(lambda: sorted({c.get("arg_start") for c in server_calls(state) if c["method"] == "get_albums"})
                   == ["0", "20", "40"], 30, "the album pages")
        # The browser opened by hand closes; the launch's goes on.
        s.key(opened, "ctrl+w")
        alone = lambda: s.windows("^camera$") == [browser] or None
        wait_until(alone, 30, "the opened browser closed", doomed=idle_before(s, alone, "the opened browser's close"))

        # Ten camera pictures at 800 pixels wide into the first album.
        photos.click_first_thumbnail(s, browser)
        s.key(browser, "ctrl+a")
        s.menu(browser, "File", "Share", "Upload to Locr…")
        dialog = s.wait_window("^Upload to Locr$")
        upload = s.wait_control(dialog, name="Upload", role="push button")
        s.choose_clicked(s.wait_control(dialog, name="Original Size", role="combo box"), "800 pixels wide")
        wait_until(lambda: is_enabled(upload), 30, "Upload enabled once the albums arrived")
        s.press(upload)
        s.wait_no_window("^Upload to Locr$")
        uploads = lambda: [c for c in server_calls(state) if c["method"] == "upload_photo"]
        wait_until(lambda: len(uploads()) == 10, 300, "ten uploads (%d so far)" % len(uploads()))
        sent = sorted(c["arg_caption"] for c in uploads())
        assert sent == sorted(names), sent
        assert all(c["arg_add_to_album_id"] == "1" for c in uploads()), uploads()
        for n in range(1, 11):
            with Image.open(os.path.join(state, "upload-%d.jpg" % n)) as im:
                im.load()
                assert im.format == "JPEG" and im.width <= 800, (n, im.format, im.size)

        # The account's folder in the tree lists the 45 albums; the 30 photos of the first
        # go into a folder through Copy To…, byte for byte, named by their captions.
        s.activate(browser)
        s.press(tree_entry(s, browser, "Locr Photos: " + USER))
        for album in ("Album 1", "Album 20", "Album 21", "Album 45"):
            entry(s, browser, album)
        wait_until(lambda: shows_cover(s, entry(s, browser, "Album 1")), 60, "Album 1 drawn with its thumbnail")
        target = os.path.join(s.home, "Downloaded")
        os.makedirs(target)
        double_click(s, entry(s, browser, "Album 1"))
        s.press(entry(s, browser, "IMG_0"), keys_follow=True)
        s.key(browser, "ctrl+a")
        s.menu(browser, "Edit", "Copy To…")
        fill_copy_to_panel(s, target)
        wait_until(lambda: len(os.listdir(target)) == 30, 180, "thirty downloaded files")
        # Named by their captions with the extension of their format (the fake's are JPEGs).
        assert sorted(os.listdir(target)) == sorted("IMG_%d.jpg" % i for i in range(30)), os.listdir(target)
        for i in range(30):
            with open(os.path.join(target, "IMG_%d.jpg" % i), "rb") as f:
                assert f.read() == photo_bytes("1%03d" % i, "original"), i

        # No file of the home and no log holds the password.
        leaks = files_holding(s.home, PASSWORD) + files_holding(s.dir, PASSWORD)
        leaks = [p for p in leaks if not p.startswith(state)]
        assert not leaks, leaks

        # Sign out in the window: the keyring item goes, the row is signed out again.
        s.menu(browser, "Window", "Accounts…")
        s.wait_front_window("^Accounts$")
        s.press(sign_out)
        wait_until(lambda: not keyring_secret(s, "Ordalith: Locr"), 30, "the keyring item removed")
        wait_until(lambda: len(s.controls(accounts, name="Not signed in", role="label")) == 4, 30,
                   "the locr row signed out")
        assert is_enabled(sign_in) and not is_enabled(sign_out)
        wait_until(lambda: s.control(browser, name=re.escape("Locr Photos: " + USER), role="table cell") is None, 30,
                   "the account's folder gone")

        # Signed in again through the browser's File > Share: the service is asked for the
        # account with the typed name (a sign-in, neither an upload nor an album list
        # first), and the account is back in the keyring.
        s.activate(browser)
        before = len(server_calls(state))
        s.menu(browser, "File", "Share", "Sign In to Locr…")
        log_in(s)
        wait_until(lambda: keyring_secret(s, "Ordalith: Locr"), 30,
                   lambda: "the keyring item back (the service was asked %r)"
                   % [c["method"] for c in server_calls(state)[before:]])
        again = server_calls(state)[before:]
        # The album listings the browser sent before the sign-out (all at once, one for each
        # album shown) may reach the loopback server after it on a loaded machine: only those
        # may come before the sign-in's own first call. (The program sends none signed out:
        # its service refuses a call without an account.)
        first = next((i for i, c in enumerate(again) if c["method"] != "get_photos"), None)
        assert first is not None and again[first]["method"] == "get_account" and again[first]["auth"] == USER, again
        assert not [c for c in again if c["method"] == "upload_photo"], again


if __name__ == "__main__":
    main(journey)
