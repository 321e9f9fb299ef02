"""OpenURL over the session bus against a web server of the journey's own on 127.0.0.1:
a picture behind a redirect lands in Downloads (Pillow compares it with the served one,
its mode is the umask's) and opens in a window; ten redirects are followed, eleven are
refused; a redirect to another scheme, an answer claiming more than the download budget
and a text file served as .jpg are refused. Each refusal is the call's answer (error and
text, no alert) and leaves nothing in Downloads."""
import http.server
import io
import os
import re
import socketserver
import subprocess
import threading

from journey import Session, main, require_tools, wait_until

NAME = "com.quenbright.ordalith9"
ROOT = "/com/quenbright/ordalith9"


def picture_bytes():
    from PIL import Image
    im = Image.new("RGB", (64, 48))
    im.putdata([((x * 4) % 256, (y * 5) % 256, 90) for y in range(48) for x in range(64)])
    out = io.BytesIO()
    im.save(out, "PNG")
    return out.getvalue()


PICTURE = picture_bytes()


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0"

    def log_message(self, *args):
        pass

    def answer(self, status, body=b"", headers=()):
        self.send_response(status)
        for name, value in headers:
            self.send_header(name, value)
        if not any(name == "Content-Length" for name, _ in headers):
            self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        hop = re.fullmatch(r"/hops/(\d+)/(\d+)", self.path)
        if self.path == "/photo.png":
            self.answer(200, PICTURE, [("Content-Type", "image/png")])
        elif self.path == "/moved/photo.png":
            self.answer(302, b"moved", [("Location", "/photo.png")])
        elif hop:
            left, total = int(hop.group(1)), hop.group(2)
            location = "/hops/%d/%s" % (left - 1, total) if left > 1 else "/photo.png"
            self.answer(302, headers=[("Location", location)])
        elif self.path == "/elsewhere.png":
            self.answer(302, headers=[("Location", "file:///etc/passwd")])
        elif self.path == "/huge.png":
            # Claims a petabyte, sends a little, then waits: the claim alone must end it.
            self.answer(200, PICTURE[:100], [("Content-Length", str(10 ** 15)), ("Content-Type", "image/png")])
        elif self.path == "/notes.jpg":
            self.answer(200, b"just some text, no picture at all\n" * 20, [("Content-Type", "image/jpeg")])
        else:
            self.answer(404, b"no such page")


def journey():
    require_tools("gdbus")
    from PIL import Image, ImageChops
    server = socketserver.ThreadingTCPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    threading.Thread(target=server.serve_forever, daemon=True).start()
    base = "http://127.0.0.1:%d" % server.server_address[1]
    try:
        with Session(accessibility=True) as s:
            downloads = os.path.join(s.home, "Downloads")
            os.makedirs(downloads)

            def open_url(path):
                out = subprocess.run(["gdbus", "call", "--session", "--dest", NAME, "--object-path", ROOT,
                                      "--method", NAME + ".OpenURL", "'%s%s'" % (base, path)],
                                     env=s.env(), capture_output=True, text=True, timeout=60)
                assert out.returncode == 0, "OpenURL %s: %s" % (path, out.stderr)
                m = re.fullmatch(r"\(int16 (-?\d+), '(.*)'\)", out.stdout.strip(), re.S)
                assert m, out.stdout
                return int(m.group(1)), m.group(2)

            def landed():
                return sorted(n for n in os.listdir(downloads) if not n.startswith("."))

            app = s.launch()
            s.run(["gdbus", "wait", "--session", "--timeout", "60", NAME], timeout=90)

            error, text = open_url("/moved/photo.png")
            assert error == 0, "a redirected picture: %d %s" % (error, text)
            assert landed() == ["photo.png"], landed()
            path = os.path.join(downloads, "photo.png")
            with Image.open(path) as got, Image.open(io.BytesIO(PICTURE)) as served:
                assert ImageChops.difference(got.convert("RGB"), served.convert("RGB")).getbbox() is None
            umask = os.umask(0)
            os.umask(umask)
            mode = os.stat(path).st_mode & 0o777
            assert mode == 0o666 & ~umask, "the download's mode %o, not %o" % (mode, 0o666 & ~umask)
            s.wait_window(r"^photo\.png", timeout=30)

            error, text = open_url("/hops/10/10")
            assert error == 0 and landed() == ["photo 1.png", "photo.png"], "ten redirects: %d %s %s" % (
                error, text, landed())
            for path, says in (("/hops/11/11", "redirected more than 10 times"),
                               ("/elsewhere.png", "not http, https or ftp"),
                               ("/huge.png", "larger than"),
                               ("/notes.jpg", "no picture")):
                before = landed()
                error, text = open_url(path)
                assert error != 0 and says in text, "%s: %d %s" % (path, error, text)
                assert landed() == before, "%s left %s" % (path, sorted(set(landed()) - set(before)))
                assert not [n for n in os.listdir(downloads) if n.startswith(".od-download")], "a partial file stays"
            # No alert waits: the next call is answered at once.
            assert open_url("/moved/photo.png")[0] == 0
            wait_until(lambda: "photo 2.png" in landed(), 10, "the third copy")
            assert app.poll() is None, "the program ended with status %s" % app.returncode
    finally:
        server.shutdown()


if __name__ == "__main__":
    main(journey)
