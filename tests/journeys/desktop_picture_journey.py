"""Image > Set as Desktop Picture by real clicks, with a stand-in desktop portal on the
journey's session bus (python3-dbusmock; the real portal needs a desktop shell): the
portal is asked SetWallpaperURI with the URI of "Beach.png" in the Pictures folder's
"Ordalith Desktop Pictures", which Pillow reads at the picture's size; the second time
the file is "Beach 1.png". Without a portal, GNOME's background key holds the URI
(the real gsettings, GSETTINGS_BACKEND=keyfile in the journey's configuration folder)."""
import os
import re
import subprocess
import sys
import urllib.parse

from PIL import Image

from journey import SKIP, Session, main, require_tools, under_ci, wait_until

PORTAL = "org.freedesktop.portal.Desktop"
PORTAL_PATH = "/org/freedesktop/portal/desktop"


def journey():
    require_tools("gdbus", "gsettings")
    if subprocess.run(["/usr/bin/python3", "-c", "import dbusmock"], capture_output=True).returncode != 0:
        print("missing python3-dbusmock (scripts/install-deps.sh installs it)")
        sys.exit(1 if under_ci() else SKIP)
    os.environ["GSETTINGS_BACKEND"] = "keyfile"
    with Session(accessibility=True) as s:
        log = os.path.join(s.dir, "portal.log")
        portal = subprocess.Popen(["/usr/bin/python3", "-m", "dbusmock", "--session", "-l", log, PORTAL, PORTAL_PATH,
                                   "org.freedesktop.portal.Wallpaper"], env=s.env(),
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        s.run(["gdbus", "wait", "--session", "--timeout", "60", PORTAL], timeout=90)
        s.run(["gdbus", "call", "--session", "--dest", PORTAL, "--object-path", PORTAL_PATH, "--method",
               "org.freedesktop.DBus.Mock.AddMethod", "org.freedesktop.portal.Wallpaper", "SetWallpaperURI",
               "ssa{sv}", "o", "ret = dbus.ObjectPath('/org/freedesktop/portal/desktop/request/1/t')"])

        path = os.path.join(s.work, "Beach.png")
        Image.new("RGBA", (1400, 700), (20, 90, 200, 128)).save(path)
        app = s.launch(path)
        win = s.wait_window("^Beach.png")
        folder = os.path.join(s.home, "Pictures", "Ordalith Desktop Pictures")

        def portal_uris():
            if not os.path.exists(log):
                return []
            with open(log) as f:
                return re.findall(r"SetWallpaperURI \"[^\"]*\" \"([^\"]+)\"", f.read())

        for count, name in enumerate(("Beach.png", "Beach 1.png"), start=1):
            s.menu(win, "Image", "Set as Desktop Picture")
            uris = wait_until(lambda: (lambda u: u if len(u) >= count else None)(portal_uris()), 60,
                              "the portal asked %d time(s)" % count)
            expected = os.path.join(folder, name)
            assert uris[-1] == "file://" + urllib.parse.quote(expected), uris
            with Image.open(expected) as im:
                assert im.size == (1400, 700) and im.mode == "RGB", (im.size, im.mode)

        # Without a portal GNOME's background key takes the picture.
        portal.terminate()
        portal.wait(timeout=30)
        s.menu(win, "Image", "Set as Desktop Picture")

        def gnome_uri():
            out = subprocess.run(["gsettings", "get", "org.gnome.desktop.background", "picture-uri"], env=s.env(),
                                 capture_output=True, text=True).stdout.strip().strip("'")
            return out if out.startswith("file://" + urllib.parse.quote(folder)) else None
        uri = wait_until(gnome_uri, 60, "GNOME's background key")
        assert os.path.exists(urllib.parse.unquote(uri[len("file://"):])), uri
        assert app.poll() is None, "the program ended during the journey"


if __name__ == "__main__":
    main(journey)
