#!/usr/bin/python3
"""A loopback HTTP server that plays locr for the tests and the journey.

Plain http on 127.0.0.1 only (the program allows http to a loopback host and nothing
else). Every call must carry the application key and the account's name and password
in an HTTP Basic Authorization header; each call is logged as one JSON line in
calls.jsonl of the state folder ("method", "auth", "query" and every argument as
"arg_<name>"), and the answers are XML:

- get_account; get_albums (ALBUMS albums, paged by "start" and "count"); get_photos
  (album "1" holds 30 photos, album "2" one photo without a height, the others 3);
  create_album; delete_photo; upload_photo (the body is the JPEG, kept as
  upload-N.jpg; a caption that begins with "fail" is refused);
- the photos' bytes under /photos/<id>/<size>.

scenario.json of the state folder (read at every call): "photos" (one of fake_state's
HOSTILE_ANSWERS or UNUSABLE_ANSWERS) answers every get_photos with that answer.

    locr_server.py STATE_FOLDER APP_KEY USER PASSWORD [ALBUMS]
"""
import base64
import http.server
import json
import os
import socketserver
import sys
import threading
import urllib.parse
from xml.sax.saxutils import escape

from fake_state import UNUSABLE_ANSWERS, cover_jpeg, hostile_answer, read_scenario, send_unusable_answer

STATE, APP_KEY, USER, PASSWORD = sys.argv[1:5]
ALBUM_COUNT = int(sys.argv[5]) if len(sys.argv) > 5 else 45
LOCK = threading.Lock()
ALBUMS = [{"id": str(i + 1), "name": "Album %d" % (i + 1)} for i in range(ALBUM_COUNT)]
DELETED = set()
UPLOADS = {"count": 0}


def photos_of(album):
    count = {"1": 30, "2": 1}.get(album, 3)
    out = []
    for i in range(count):
        pid = "%s%03d" % (album, i)
        if pid in DELETED:
            continue
        out.append({"id": pid, "caption": "IMG_%d" % i if album != "3" or i else "../../x",
                    "height": None if album == "2" else "2000"})
    return out


def photo_bytes(pid, size):
    if size == "thumb":
        return cover_jpeg((32, 96, 192))
    seed = ("%s-%s-" % (pid, size)).encode() * 50
    return b"\xff\xd8\xff\xe0" + seed + b"\xff\xd9"


class Handler(http.server.BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def answer(self, body, status=200, ctype="text/xml"):
        data = body.encode() if isinstance(body, str) else body
        self.send_response(status)
        self.send_header("Content-Type", ctype)
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def ok(self, inner):
        self.answer('<?xml version="1.0"?><locr status="ok">%s</locr>' % inner)

    def fail(self, code, text, status=200):
        self.answer('<?xml version="1.0"?><locr status="fail"><error code="%d">%s</error></locr>' % (code, escape(text)),
                    status)

    def do_GET(self):
        self.handle_call(b"")

    def do_POST(self):
        length = int(self.headers.get("Content-Length") or 0)
        self.handle_call(self.rfile.read(length))

    def handle_call(self, body):
        url = urllib.parse.urlsplit(self.path)
        parts = url.path.strip("/").split("/")
        if parts[0] == "photos" and len(parts) == 3:
            return self.answer(photo_bytes(parts[1], parts[2]), ctype="image/jpeg")
        method = parts[-1]
        args = dict(urllib.parse.parse_qsl(url.query, keep_blank_values=True))
        auth = self.headers.get("Authorization") or ""
        user = password = ""
        if auth.startswith("Basic "):
            user, _, password = base64.b64decode(auth[6:]).decode().partition(":")
        entry = {"method": method, "auth": user, "query": url.query, "bytes": str(len(body))}
        for k, v in args.items():
            entry["arg_" + k] = v
        with LOCK:
            with open(os.path.join(STATE, "calls.jsonl"), "a") as log:
                log.write(json.dumps(entry) + "\n")
        if args.get("app_key") != APP_KEY:
            return self.fail(100, "Invalid application key")
        if user != USER or password != PASSWORD:
            return self.fail(401, "Invalid user name or password", 401)
        handler = getattr(self, "call_" + method, None)
        if not handler:
            return self.fail(404, "Unknown method")
        handler(args, body)

    def call_get_account(self, args, body):
        self.ok("<account><user_name>%s</user_name></account>" % escape(USER))

    def base(self):
        return "http://127.0.0.1:%d/photos/" % self.server.server_address[1]

    def call_get_albums(self, args, body):
        start, count = int(args.get("start", 0)), int(args.get("count", 1000))
        page = ALBUMS[start:start + count]
        items = "".join("<album><id>%s</id><name>%s</name><thumbnail_url>%sa%s/thumb</thumbnail_url></album>"
                        % (a["id"], escape(a["name"]), self.base(), a["id"]) for a in page)
        self.ok("<album_list><albums>%s</albums></album_list>" % items)

    def call_get_photos(self, args, body):
        hostile = read_scenario(STATE).get("photos")
        if hostile in UNUSABLE_ANSWERS:
            return send_unusable_answer(self, hostile)
        if hostile:
            try:
                return self.answer(hostile_answer(hostile, "xml"))
            except (BrokenPipeError, ConnectionResetError):
                return  # the client refused the answer before reading it all
        start, count = int(args.get("start", 0)), int(args.get("count", 1000))
        page = photos_of(args.get("album_id", ""))[start:start + count]
        items = ""
        for p in page:
            height = ' height="%s"' % p["height"] if p["height"] else ""
            urls = "".join("<%s_url>%s%s/%s</%s_url>" % (s, self.base(), p["id"], s, s) for s in ("original", "large", "medium"))
            items += '<photo width="3000"%s><photo_id>%s</photo_id><caption>%s</caption>%s</photo>' % (
                height, p["id"], escape(p["caption"]), urls)
        self.ok("<photo_list><photos>%s</photos></photo_list>" % items)

    def call_create_album(self, args, body):
        with LOCK:
            album = {"id": str(900 + len(ALBUMS)), "name": args.get("name", "")}
            ALBUMS.append(album)
        self.ok("<album><id>%s</id><name>%s</name></album>" % (album["id"], escape(album["name"])))

    def call_delete_photo(self, args, body):
        DELETED.add(args.get("photo_id", ""))
        self.ok("")

    def call_upload_photo(self, args, body):
        if args.get("caption", "").startswith("fail"):
            return self.fail(500, "The photo was refused")
        with LOCK:
            UPLOADS["count"] += 1
            n = UPLOADS["count"]
        with open(os.path.join(STATE, "upload-%d.jpg" % n), "wb") as f:
            f.write(body)
        self.ok("<photo><photo_id>%d</photo_id></photo>" % (80000 + n))


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True


server = Server(("127.0.0.1", 0), Handler)
with open(os.path.join(STATE, "port.tmp"), "w") as f:
    f.write(str(server.server_address[1]))
os.rename(os.path.join(STATE, "port.tmp"), os.path.join(STATE, "port"))
server.serve_forever()
