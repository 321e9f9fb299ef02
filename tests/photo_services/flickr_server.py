#!/usr/bin/python3
"""A loopback HTTP server that plays Flickr for the tests and the journey.

Plain http on 127.0.0.1 only (the program allows http to a loopback host and nothing
else). Every call's OAuth 1.0a signature is verified with python3-oauthlib (an
implementation independent of the program's), each call is logged as one JSON line in
calls.jsonl of the state folder, and the answers are XML like Flickr's:

- request_token, authorize (redirects to the callback with the token and a verifier),
  access_token;
- REST: flickr.photosets.getList (one set per page: 3 pages, each set alone, so a
  dictionary and not an array), flickr.photosets.getPhotos (pages of 100), .create,
  .addPhoto, flickr.photos.delete, flickr.photos.getInfo, flickr.photos.getSizes,
  flickr.photos.getExif;
- the upload endpoint (multipart, parsed with the email package);
- the photos' bytes under /photos/ (the originals unless the set hides them): JPEGs
  made with Pillow whose width follows the size key and whose colour follows the photo
  (a white top-left corner), each logged with its sha256.

scenario.json of the state folder (read at every call) makes the set list hostile:
"pages" claims that many pages (only three hold a set), "page" answers that page
number whatever was asked; "photos" (one of fake_state's HOSTILE_ANSWERS or
UNUSABLE_ANSWERS) answers every set's getPhotos with that answer.

    flickr_server.py STATE_FOLDER API_KEY API_SECRET
"""
import email.parser
import email.policy
import hashlib
import http.server
import io
import json
import os
import socketserver
import sys
import threading
import urllib.parse

from oauthlib.oauth1.rfc5849 import signature

from fake_state import UNUSABLE_ANSWERS, hostile_answer, read_scenario, send_unusable_answer

STATE, API_KEY, API_SECRET = sys.argv[1], sys.argv[2], sys.argv[3]
LOCK = threading.Lock()
REQUEST = {"token": "req-token-1", "secret": "req-secret-1", "verifier": "verifier-1"}
ACCESS = {"token": "access-token-1", "secret": "access-secret-1"}
SECRETS = {REQUEST["token"]: REQUEST["secret"], ACCESS["token"]: ACCESS["secret"]}

# Three sets: one of 250 photos (three pages of getPhotos), one of 2 with hidden
# originals, one with an empty title.
SETS = [
    {"id": "72157001", "title": "Holiday", "count": 250, "primary": "5000", "hidden": False},
    {"id": "72157002", "title": "Work", "count": 2, "primary": "6000", "hidden": True},
    {"id": "72157003", "title": "", "count": 1, "primary": "7000", "hidden": False},
]
DELETED = set()
UPLOADS = {"count": 0}
CREATED = []


def photo_ids(s):
    base = int(s["primary"])
    return [str(base + i) for i in range(s["count"]) if str(base + i) not in DELETED]


def photo_title(pid):
    return "../evil" if pid == "5001" else "Photo %s" % pid


# Widths of Flickr's size keys ("-": the medium size, no key; "o": the original).
WIDTHS = {"s": 75, "t": 100, "q": 150, "m": 240, "n": 320, "-": 500, "z": 640, "c": 800, "b": 1024, "o": 1200}
PHOTO_CACHE = {}


def photo_bytes(pid, size):
    """A photo at a size: a JPEG (Pillow) 4:3 at the key's width, coloured by the photo,
    with a white top-left corner; without Pillow, bytes that differ per photo."""
    with LOCK:
        if (pid, size) in PHOTO_CACHE:
            return PHOTO_CACHE[(pid, size)]
    try:
        from PIL import Image, ImageDraw
    except ImportError:
        data = b"\xff\xd8\xff\xe0" + ("%s-%s-" % (pid, size)).encode() * 40 + b"\xff\xd9"
    else:
        width = WIDTHS.get(size, 500)
        n = int(pid)
        picture = Image.new("RGB", (width, width * 3 // 4), ((n * 37) % 200, (n * 91) % 200, (n * 53) % 200))
        ImageDraw.Draw(picture).rectangle([0, 0, width // 8, width // 8], fill=(255, 255, 255))
        out = io.BytesIO()
        picture.save(out, "JPEG", quality=90)
        data = out.getvalue()
    with LOCK:
        PHOTO_CACHE[(pid, size)] = data
    return data


def scenario():
    return read_scenario(STATE)


def log(entry):
    with LOCK:
        with open(os.path.join(STATE, "calls.jsonl"), "a") as f:
            f.write(json.dumps(entry) + "\n")


def xml_escape(text):
    return (text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;").replace('"', "&quot;"))


def rsp(body):
    return '<?xml version="1.0" encoding="utf-8" ?>\n<rsp stat="ok">\n%s\n</rsp>\n' % body


def fail(code, message):
    return '<?xml version="1.0" encoding="utf-8" ?>\n<rsp stat="fail">\n<err code="%d" msg="%s" />\n</rsp>\n' % (
        code, xml_escape(message))


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def answer(self, status, body, content_type="text/xml; charset=utf-8", headers=None):
        data = body if isinstance(body, bytes) else body.encode()
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(data)))
        for k, v in (headers or {}).items():
            self.send_header(k, v)
        self.end_headers()
        self.wfile.write(data)

    def verify(self, method, params, url_query, body_params):
        """The oauthlib signature check; returns the problems found."""
        problems = []
        given = params.get("oauth_signature")
        if not given:
            return ["no signature"]
        if params.get("oauth_consumer_key") != API_KEY:
            problems.append("wrong consumer key")
        token = params.get("oauth_token", "")
        token_secret = SECRETS.get(token, "") if token else ""
        if token and token not in SECRETS:
            problems.append("unknown token")
        collected = signature.collect_parameters(uri_query=url_query, body=body_params,
                                                 exclude_oauth_signature=True)
        normalized = signature.normalize_parameters(collected)
        uri = signature.base_string_uri("http://%s%s" % (self.headers["Host"], self.path.split("?")[0]))
        base = signature.signature_base_string(method, uri, normalized)
        expected = signature.sign_hmac_sha1(base, API_SECRET, token_secret)
        if expected != given:
            problems.append("bad signature")
        return problems

    def do_GET(self):
        self.serve("GET", b"")

    def do_POST(self):
        length = int(self.headers.get("Content-Length") or 0)
        self.serve("POST", self.rfile.read(length))

    def serve(self, method, body):
        parsed = urllib.parse.urlsplit(self.path)
        query = parsed.query
        params = dict(urllib.parse.parse_qsl(query, keep_blank_values=True))
        body_params = []
        upload = None
        content_type = self.headers.get("Content-Type", "")
        if method == "POST" and content_type.startswith("application/x-www-form-urlencoded"):
            body_params = urllib.parse.parse_qsl(body.decode(), keep_blank_values=True)
            params.update(dict(body_params))
        elif method == "POST" and content_type.startswith("multipart/form-data"):
            head = b"Content-Type: " + content_type.encode() + b"\r\nMIME-Version: 1.0\r\n\r\n"
            message = email.parser.BytesParser(policy=email.policy.HTTP).parsebytes(head + body)
            for part in message.iter_parts():
                name = part.get_param("name", header="content-disposition")
                if name == "photo":
                    upload = {"bytes": part.get_payload(decode=True), "type": part.get_content_type(),
                              "filename": part.get_param("filename", header="content-disposition")}
                elif name:
                    value = part.get_payload(decode=True).decode()
                    body_params.append((name, value))
                    params[name] = value
        path = parsed.path
        if path.startswith("/photos/"):
            return self.photo(path)
        problems = [] if path == "/services/oauth/authorize" else self.verify(method, params, query, body_params)
        entry = {"path": path, "http": method, "method": params.get("method", ""), "problems": problems,
                 "params": {k: v for k, v in params.items() if not k.startswith("oauth_")}}
        if upload:
            entry["upload"] = {"size": len(upload["bytes"]), "type": upload["type"], "filename": upload["filename"]}
            with open(os.path.join(STATE, "upload-%d.bin" % (UPLOADS["count"] + 1)), "wb") as f:
                f.write(upload["bytes"])
        log(entry)
        if problems:
            return self.answer(401, "oauth_problem=signature_invalid", "text/plain")
        if path == "/services/oauth/request_token":
            if params.get("oauth_callback") != "odflickroauth://callback":
                return self.answer(400, "oauth_problem=parameter_absent", "text/plain")
            return self.answer(200, "oauth_callback_confirmed=true&oauth_token=%s&oauth_token_secret=%s" % (
                REQUEST["token"], REQUEST["secret"]), "text/plain")
        if path == "/services/oauth/authorize":
            if params.get("oauth_token") != REQUEST["token"] or params.get("perms") != "delete":
                return self.answer(400, "bad authorisation request", "text/plain")
            target = "odflickroauth://callback?oauth_token=%s&oauth_verifier=%s" % (REQUEST["token"],
                                                                                     REQUEST["verifier"])
            return self.answer(302, "", "text/plain", {"Location": target})
        if path == "/services/oauth/access_token":
            if params.get("oauth_token") != REQUEST["token"] or params.get("oauth_verifier") != REQUEST["verifier"]:
                return self.answer(401, "oauth_problem=token_rejected", "text/plain")
            return self.answer(200, "fullname=Test%20Tester&oauth_token=" + ACCESS["token"] +
                               "&oauth_token_secret=" + ACCESS["secret"] + "&user_nsid=12345%40N01&username=tester",
                               "text/plain")
        if params.get("oauth_token") != ACCESS["token"]:
            return self.answer(200, fail(98, "Invalid auth token"))
        if path.startswith("/services/upload"):
            UPLOADS["count"] += 1
            return self.answer(200, rsp("<photoid>%d</photoid>" % (90000 + UPLOADS["count"])))
        if path.startswith("/services/rest"):
            return self.answer(200, self.rest(params))
        self.answer(404, "not here", "text/plain")

    def rest(self, p):
        m = p.get("method")
        if p.get("api_key") != API_KEY:
            return fail(100, "Invalid API Key")
        if m == "flickr.photosets.getList":
            page = max(1, int(p.get("page", "1") or 1))
            plan = scenario()
            pages = str(plan.get("pages", len(SETS)))
            answered = str(plan.get("page", page))
            if page > len(SETS):
                return rsp('<photosets page="%s" pages="%s" perpage="1" total="%d"></photosets>' % (
                    answered, pages, len(SETS)))
            s = SETS[page - 1]
            return rsp('<photosets page="%s" pages="%s" perpage="1" total="%d">'
                       '<photoset id="%s" primary="%s" secret="sec%s" server="srv" farm="" photos="%d" videos="0">'
                       '<title>%s</title><description>set %s</description></photoset></photosets>' % (
                           answered, pages, len(SETS), s["id"], s["primary"], s["primary"], len(photo_ids(s)),
                           xml_escape(s["title"]), s["id"]))
        if m == "flickr.photosets.getPhotos":
            hostile = scenario().get("photos")
            if hostile in UNUSABLE_ANSWERS:
                return send_unusable_answer(self, hostile)
            if hostile:
                try:
                    return self.answer(200, hostile_answer(hostile, "xml"))
                except (BrokenPipeError, ConnectionResetError):
                    return  # the client refused the answer before reading it all
            s = next((x for x in SETS if x["id"] == p.get("photoset_id")), None)
            if not s:
                return fail(1, "Photoset not found")
            ids = photo_ids(s)
            page = max(1, int(p.get("page", "1") or 1))
            per = 100
            pages = max(1, (len(ids) + per - 1) // per)
            rows = []
            for pid in ids[(page - 1) * per: page * per]:
                original = "" if s["hidden"] else ' originalsecret="orig%s" originalformat="jpg"' % pid
                rows.append('<photo id="%s" secret="sec%s" server="srv" farm="" title="%s" isprimary="0"%s />' % (
                    pid, pid, xml_escape(photo_title(pid)), original))
            return rsp('<photoset id="%s" primary="%s" page="%d" pages="%d" perpage="%d" total="%d">%s</photoset>' % (
                s["id"], s["primary"], page, pages, per, len(ids), "".join(rows)))
        if m == "flickr.photosets.create":
            sid = "72158%03d" % (len(CREATED) + 1)
            CREATED.append({"id": sid, "title": p.get("title", ""), "primary": p.get("primary_photo_id")})
            return rsp('<photoset id="%s" url="http://127.0.0.1/sets/%s/" />' % (sid, sid))
        if m == "flickr.photosets.addPhoto":
            return rsp("")
        if m == "flickr.photos.delete":
            DELETED.add(p.get("photo_id"))
            return rsp("")
        if m == "flickr.photos.getInfo":
            pid = p.get("photo_id", "")
            if not pid.isdigit():
                return fail(1, "Photo not found")
            return rsp('<photo id="%s" secret="sec%s" server="srv" farm="" originalsecret="orig%s" '
                       'originalformat="jpg"><title>%s</title></photo>' % (pid, pid, pid, xml_escape(photo_title(pid))))
        if m == "flickr.photos.getSizes":
            pid = p.get("photo_id")
            return rsp('<sizes canblog="0" canprint="0" candownload="1">'
                       '<size label="Medium" width="500" height="375" source="" url="" media="photo" />'
                       '<size label="Large" width="1024" height="768" source="" url="" media="photo" />'
                       '</sizes>')
        if m == "flickr.photos.getExif":
            return rsp('<photo id="%s"><exif tagspace="ExifIFD" tag="CreateDate" label="Date and Time (Digitized)">'
                       '<raw>2020:05:06 07:08:09</raw></exif>'
                       '<exif tagspace="IFD0" tag="Orientation" label="Orientation"><raw>Horizontal (normal)</raw>'
                       '</exif></photo>' % p.get("photo_id"))
        return fail(112, "Method \"%s\" not found" % m)

    def photo(self, path):
        # /photos/srv/<id>_<secret>[_<size>].jpg  (farm empty: the host is ours)
        name = path.rsplit("/", 1)[-1].rsplit(".", 1)[0]
        parts = name.split("_")
        pid = parts[0]
        size = parts[2] if len(parts) > 2 else "-"
        if not pid.isdigit():
            return self.answer(404, "not here", "text/plain")
        data = photo_bytes(pid, size)
        log({"path": path, "http": "GET", "method": "", "problems": [], "params": {"photo": pid, "size": size},
             "sha256": hashlib.sha256(data).hexdigest()})
        self.answer(200, data, "image/jpeg")


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True


def main():
    server = Server(("127.0.0.1", 0), Handler)
    port = server.server_address[1]
    tmp = os.path.join(STATE, "port.tmp")
    with open(tmp, "w") as f:
        f.write(str(port))
    os.rename(tmp, os.path.join(STATE, "port"))
    server.serve_forever()


if __name__ == "__main__":
    main()
