"""Image > Set as Desktop Picture by real clicks, with a stand-in desktop portal on the
journey's session bus (python3-dbusmock; the real portal needs a desktop shell) that
answers each request's Response with the code the journey writes beside it. Answered 0,
the portal was asked with the URI of "Beach.png" in the Pictures folder's "Ordalith
Desktop Pictures", which Pillow reads at the picture's size; the second time with
"Beach 1.png", and the folder then holds that copy alone. Answered 2 (failed), and
with no portal at all, the program falls back to what this session offers: openbox
alone, so the X root window through feh (its _XROOTPMAP_ID appears); no notice says
it failed."""
import os
import re
import subprocess
import sys
import urllib.parse

from PIL import Image

from journey import SKIP, Session, StateCannotCome, main, require_tools, under_ci, wait_until

PORTAL = "org.freedesktop.portal.Desktop"
PORTAL_PATH = "/org/freedesktop/portal/desktop"


def journey():
    require_tools("gdbus", "feh", "xprop")
    if subprocess.run(["/usr/bin/python3", "-c", "import dbusmock"], capture_output=True).returncode != 0:
        print("missing python3-dbusmock (scripts/install-deps.sh installs it)")
        sys.exit(1 if under_ci() else SKIP)
    os.environ.pop("XDG_CURRENT_DESKTOP", None)
    with Session(accessibility=True) as s:
        log = os.path.join(s.dir, "portal.log")
        answer = os.path.join(s.dir, "portal-answer")
        with open(answer, "w") as f:
            f.write("0")
        portal = subprocess.Popen(["/usr/bin/python3", "-m", "dbusmock", "--session", "-l", log, PORTAL, PORTAL_PATH,
                                   "org.freedesktop.portal.Wallpaper"], env=s.env(),
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        s.run(["gdbus", "wait", "--session", "--timeout", "60", PORTAL], timeout=90)
        # The request is the portal's own object; its Response goes out before the reply,
        # as a portal that answers at once does.
        s.run(["gdbus", "call", "--session", "--dest", PORTAL, "--object-path", PORTAL_PATH, "--method",
               "org.freedesktop.DBus.Mock.AddMethod", "org.freedesktop.portal.Wallpaper", "SetWallpaperURI",
               "ssa{sv}", "o",
               "self.EmitSignal('org.freedesktop.portal.Request', 'Response', 'ua{sv}', "
               "[dbus.UInt32(int(open(%r).read())), dbus.Dictionary({}, signature='sv')]); "
               "ret = dbus.ObjectPath(%r)" % (answer, PORTAL_PATH)])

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

        def root_pixmap():
            out = subprocess.run(["xprop", "-root", "_XROOTPMAP_ID"], env=s.env(), capture_output=True,
                                 text=True).stdout
            return out if "pixmap id" in out else None

        def no_failure_notice():
            shown = s.windows("^Ordalith$")
            if shown:
                raise StateCannotCome("a notice says the desktop picture failed: %s" %
                                      [c.get_name() for c in s.controls(shown[0], role="label")])

        def root_pixmap_set():
            # A failure notice means the picture will not come: the wait ends at once.
            no_failure_notice()
            return root_pixmap()

        def fallback_doomed(made, replaced, before):
            """Why the fallback's picture can no longer come: the copy made for it was
            removed (the program gave up), or the copy it replaces was removed (as after a
            success) while the root window still shows what it showed before (the root
            window is read after the folder: the fallback sets it before the old copy goes)."""
            seen = set()

            def doomed():
                names = set(os.listdir(folder))
                if made in names:
                    seen.add(made)
                elif made in seen:
                    return "the copy %s made for the desktop was removed: the program gave up (the folder holds %s)" % (
                        made, sorted(names))
                if replaced not in names and root_pixmap() == before:
                    return ("%s was removed as after a success while the root window's picture is still %s: the "
                            "fallback was skipped" % (replaced, (before or "none").strip()))
                return None
            return doomed

        for count, name in enumerate(("Beach.png", "Beach 1.png"), start=1):
            s.menu(win, "Image", "Set as Desktop Picture")
            uris = wait_until(lambda: (lambda u: u if len(u) >= count else None)(portal_uris()), 60,
                              "the portal asked %d time(s)" % count)
            expected = os.path.join(folder, name)
            assert uris[-1] == "file://" + urllib.parse.quote(expected), uris
            with Image.open(expected) as im:
                assert im.size == (1400, 700) and im.mode == "RGB", (im.size, im.mode)
            # One copy a picture: the one the desktop showed before is gone once replaced.
            wait_until(lambda: os.listdir(folder) == [name], 30,
                       lambda: "only %s in the folder, which holds %s" % (name, os.listdir(folder)))
        assert root_pixmap() is None, "the root window got a picture though the portal set it"
        no_failure_notice()

        # The portal fails (2): the program falls back to the root window.
        with open(answer, "w") as f:
            f.write("2")
        s.menu(win, "Image", "Set as Desktop Picture")
        wait_until(lambda: len(portal_uris()) >= 3, 60, "the portal asked a third time")
        wait_until(root_pixmap_set, 60, "feh's root window picture after the portal's failure",
                   doomed=fallback_doomed("Beach.png", "Beach 1.png", None))
        no_failure_notice()

        # No portal at all: the same fallback, a fresh picture on the root window.
        portal.terminate()
        portal.wait(timeout=30)
        before = root_pixmap()
        s.menu(win, "Image", "Set as Desktop Picture")
        wait_until(lambda: (lambda now: now if now and now != before else None)(root_pixmap_set()), 60,
                   lambda: "a new root window picture without a portal (still %s)" % before.strip(),
                   doomed=fallback_doomed("Beach 1.png", "Beach.png", before))
        # The copy the desktop showed before goes once the new one is taken.
        wait_until(lambda: len(os.listdir(folder)) == 1, 30,
                   lambda: "one copy in the folder, which holds %s" % os.listdir(folder))
        no_failure_notice()
        assert app.poll() is None, "the program ended during the journey"


if __name__ == "__main__":
    main(journey)
