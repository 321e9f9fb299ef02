"""The Help menu and File > Open URL… against a loopback web server the journey starts
(the manuals server's address given as OD_MANUALS_URL): Help > Ordalith Manual, never
downloaded, shows the alert that points to the help window, whose download of the
English manual writes the server's exact bytes into the documentation folder (cmp);
Help > About Ordalith asked twice shows one about box; File > Open URL… with a photo's
address typed opens the photo in a window, and the Downloads folder holds its bytes
beside the user's own file of that name, which stays as it was."""
import filecmp
import functools
import http.server
import os
import threading

from PIL import Image

from journey import Session, main, require_tools, text, type_into, wait_until


def serve(folder):
    handler = functools.partial(http.server.SimpleHTTPRequestHandler, directory=folder)
    handler.log_message = lambda *args: None
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


def journey():
    require_tools("xdotool")
    with Session(accessibility=True) as s:
        served = os.path.join(s.work, "served")
        manuals = os.path.join(served, "files", "manuals_od9")
        os.makedirs(manuals)
        with open(os.path.join(manuals, "Manual_EN.pdf"), "wb") as f:
            f.write(b"%PDF-1.4\n" + bytes(range(256)) * 2000)
        Image.new("RGB", (64, 48), (200, 40, 10)).save(os.path.join(served, "photo.jpg"), quality=90)
        server = serve(served)
        base = "http://127.0.0.1:%d" % server.server_address[1]
        os.environ["OD_MANUALS_URL"] = base
        downloads = os.path.join(s.home, "Downloads")
        os.makedirs(downloads)
        with open(os.path.join(downloads, "photo.jpg"), "wb") as f:
            f.write(b"the user's own file")

        start = os.path.join(s.work, "start.png")
        # Wide enough for the whole menu bar.
        Image.new("RGB", (1400, 700), (10, 120, 30)).save(start)
        app = s.launch(start)
        win = s.wait_window("^start.png")

        # The manual is not there yet: the alert offers the help window.
        s.menu(win, "Help", "Ordalith Manual")
        s.press(s.wait_control(name="^Continue$", role="push button", timeout=60))
        help_window = s.wait_window("^Ordalith Help$")
        s.press(s.wait_control(help_window, name="^Manual \\(English\\) Download$", role="push button"))
        document = os.path.join(s.home, ".local", "share", "Ordalith", "Documentation", "Manual_EN.pdf")
        wait_until(lambda: os.path.exists(document) or None, 120, "the manual downloaded")
        ok = s.wait_control(help_window, name="^OK$", role="push button")
        wait_until(lambda: filecmp.cmp(document, os.path.join(manuals, "Manual_EN.pdf"), shallow=False) or None,
                   60, "the manual's exact bytes")
        s.press(ok)
        s.wait_no_window("^Ordalith Help$")

        # One about box, however often it is asked for.
        for _ in range(2):
            s.menu(win, "Help", "About Ordalith")
            s.wait_window("^About Ordalith$")
        assert len(s.windows("^About Ordalith$")) == 1, s.windows("^About Ordalith$")
        # The credits view shows the program's credits file, not the built-in line.
        about = s.windows("^About Ordalith$")[0]
        credits = s.wait_control(about, name="^Credits$")
        wait_until(lambda: "libjpeg-turbo" in (text(credits) or "") or None, 30, "the credits file shown")

        # Open URL: the photo opens, downloaded beside the user's file of that name.
        s.menu(win, "File", "Open URL…")
        dialog = s.wait_window("^Open URL$")
        type_into(s, dialog, s.wait_control(dialog, name="^Address$", role="text"), base + "/photo.jpg")
        s.press(s.wait_control(dialog, name="^OK$", role="push button"))
        s.wait_window("^photo 1.jpg", timeout=120)
        assert filecmp.cmp(os.path.join(downloads, "photo 1.jpg"), os.path.join(served, "photo.jpg"), shallow=False)
        with open(os.path.join(downloads, "photo.jpg"), "rb") as f:
            assert f.read() == b"the user's own file"
        server.shutdown()
        assert app.poll() is None, "the program ended during the journey"


if __name__ == "__main__":
    main(journey)
