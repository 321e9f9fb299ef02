#!/usr/bin/python3
"""A loopback HTTP server that plays Google's sign-in and the Photos Library API.

    google_server.py STATE_FOLDER CLIENT_ID CLIENT_SECRET

It writes its port to STATE_FOLDER/port and logs every request as one JSON line in
calls.jsonl. The authorisation page redirects at once with a code (the browser is a
script); the token endpoint checks the PKCE verifier against the challenge the page was
given (a wrong one: 400) and the client's credentials; every API call must carry the
access token it handed out (else 401). Uploaded bytes are kept in uploads/<n>.bin and
served again at the media item's address; its "=w<W>-h<H>" cuts are JPEGs (Pillow). A test steers failures through
scenario.json (read at every call): "token": "no_access" | "no_refresh";
"albums": "html" | "huge"; "search": one of fake_state's HOSTILE_ANSWERS (every
mediaItems:search gets that answer); "upload": "fail" | "slow" (the bytes are read "chunk" bytes
at a time, 64 KiB unless given, "delay" seconds apart, 0.01 unless given, and the count
read so far is kept in STATE_FOLDER/received).
An album with pictures has its first picture as its cover.
"""
import base64
import hashlib
import http.server
import json
import os
import socket
import socketserver
import struct
import sys
import threading
import time
import urllib.parse
import zlib

from fake_state import UNUSABLE_ANSWERS, hostile_answer, read_scenario, send_unusable_answer

STATE, CLIENT_ID, CLIENT_SECRET = sys.argv[1], sys.argv[2], sys.argv[3]
EMAIL = "tester@example.org"
LOCK = threading.Lock()
DATA = {"codes": {}, "access": set(), "refresh": set(), "uploads": {}, "next": 1}


def png(width, height, rgb):
    row = b"\x00" + bytes(rgb) * width
    raw = row * height
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xffffffff)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


def thumbnail(data, cut):
    """A JPEG of the picture fitted into the cut ("w72-h48"), as the service makes them."""
    import io
    from PIL import Image
    w, h = (int(part[1:]) for part in cut.split("-"))
    with Image.open(io.BytesIO(data)) as im:
        im = im.convert("RGB")
        im.thumbnail((w, h))
        if im.size[0] < 8:
            im = im.resize((w, h))
        out = io.BytesIO()
        im.save(out, "JPEG")
        return out.getvalue()


def item(item_id, filename, data, width, height, when):
    return {"id": item_id, "filename": filename, "mimeType": "image/png", "bytes": data,
            "mediaMetadata": {"creationTime": when, "width": str(width), "height": str(height),
                              "photo": {"cameraMake": "Maker", "cameraModel": "M1", "focalLength": 35,
                                        "apertureFNumber": 2.8, "isoEquivalent": 200, "exposureTime": "0.125s"}}}


ALBUMS = [
    {"id": "alb-1", "title": "Summer", "isWriteable": False,
     "items": [item("it-1", "beach.png", png(4, 3, (200, 10, 10)), 4, 3, "2020-07-01T10:00:00Z")]},
    {"id": "alb-2", "title": "Winter", "isWriteable": False, "items": []},
    {"id": "alb-3", "title": "Made Here", "isWriteable": True,
     "items": [item("it-2", "one.png", png(3, 2, (10, 200, 10)), 3, 2, "2021-01-02T03:04:05Z"),
               item("it-3", "two.png", png(2, 3, (10, 10, 200)), 2, 3, "2021-01-02T03:04:06Z")]},
]


def scenario():
    return read_scenario(STATE)


def log(entry):
    with LOCK, open(os.path.join(STATE, "calls.jsonl"), "a") as f:
        f.write(json.dumps(entry) + "\n")


def public(album, base):
    out = {k: v for k, v in album.items() if k != "items"}
    out["mediaItemsCount"] = str(len(album["items"]))
    if album["items"]:
        out["coverPhotoBaseUrl"] = base + "/media/" + album["items"][0]["id"]
    return out


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def base(self):
        return "http://127.0.0.1:%d" % self.server.server_address[1]

    def answer(self, status, body, content_type="application/json", headers=()):
        if not isinstance(body, bytes):
            body = json.dumps(body).encode()
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        for k, v in headers:
            self.send_header(k, v)
        self.end_headers()
        self.wfile.write(body)

    def body(self, slow=None):
        length = int(self.headers.get("Content-Length", 0))
        if not slow:
            return self.rfile.read(length)
        chunk, delay = int(slow.get("chunk", 65536)), float(slow.get("delay", 0.01))
        # A small receive window, so that what the client holds back stays with it.
        self.connection.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 65536)
        parts, got = [], 0
        while got < length:
            part = self.rfile.read(min(chunk, length - got))
            if not part:
                break
            parts.append(part)
            got += len(part)
            with open(os.path.join(STATE, "received.tmp"), "w") as f:
                f.write(str(got))
            os.replace(os.path.join(STATE, "received.tmp"), os.path.join(STATE, "received"))
            time.sleep(delay)
        return b"".join(parts)

    def authorised(self):
        token = self.headers.get("Authorization", "")
        return token.startswith("Bearer ") and token[7:] in DATA["access"]

    def media(self, it, writeable):
        out = {k: v for k, v in it.items() if k != "bytes"}
        out["baseUrl"] = self.base() + "/media/" + it["id"]
        return out

    def do_GET(self):
        url = urllib.parse.urlsplit(self.path)
        query = dict(urllib.parse.parse_qsl(url.query))
        log({"method": "GET", "path": url.path, "query": query, "auth": self.headers.get("Authorization", "")})
        if url.path == "/auth":
            redirect = query.get("redirect_uri", "")
            ok = (query.get("client_id") == CLIENT_ID and query.get("code_challenge_method") == "S256" and
                  query.get("response_type") == "code" and redirect.startswith("http://127.0.0.1:"))
            if not ok:
                return self.answer(400, {"error": "invalid_request"})
            code = "code-%d" % len(DATA["codes"])
            DATA["codes"][code] = (query.get("code_challenge"), redirect)
            target = redirect + "?" + urllib.parse.urlencode({"code": code, "state": query.get("state", "")})
            return self.answer(302, b"", "text/plain", [("Location", target)])
        if url.path.startswith("/media/"):
            name = url.path[len("/media/"):]
            item_id = name.split("=")[0]
            for album in ALBUMS:
                for it in album["items"]:
                    if it["id"] == item_id:
                        if "=w" in name:
                            return self.answer(200, thumbnail(it["bytes"], name.split("=")[1]), "image/jpeg")
                        return self.answer(200, it["bytes"], it["mimeType"])
            return self.answer(404, b"no such item", "text/plain")
        if not self.authorised():
            return self.answer(401, {"error": {"code": 401, "message": "Request had invalid credentials."}})
        if url.path == "/v1/albums":
            if scenario().get("albums") == "html":
                return self.answer(200, b"<html><body>Sign in</body></html>", "text/html")
            if scenario().get("albums") == "huge":
                # Claims 5 GB, sends a megabyte and hangs up.
                self.send_response(200)
                self.send_header("Content-Type", "application/json")
                self.send_header("Content-Length", str(5 << 30))
                self.end_headers()
                self.wfile.write(b"{" + b" " * (1 << 20))
                self.close_connection = True
                return
            start = int(query.get("pageToken", "0"))
            page = ALBUMS[start:start + 2]
            out = {"albums": [public(a, self.base()) for a in page]}
            if start + 2 < len(ALBUMS):
                out["nextPageToken"] = str(start + 2)
            return self.answer(200, out)
        if url.path.startswith("/v1/mediaItems/"):
            item_id = urllib.parse.unquote(url.path[len("/v1/mediaItems/"):])
            for album in ALBUMS:
                for it in album["items"]:
                    if it["id"] == item_id:
                        return self.answer(200, self.media(it, album["isWriteable"]))
            return self.answer(404, {"error": {"code": 404, "message": "Not found"}})
        self.answer(404, {"error": {"code": 404, "message": "Unknown address"}})

    def do_POST(self):
        url = urllib.parse.urlsplit(self.path)
        plan = scenario()
        raw = self.body(plan if url.path == "/v1/uploads" and plan.get("upload") == "slow" else None)
        entry = {"method": "POST", "path": url.path, "auth": self.headers.get("Authorization", "")}
        if url.path == "/token":
            form = dict(urllib.parse.parse_qsl(raw.decode()))
            entry["form"] = {k: v for k, v in form.items() if k != "client_secret"}
            log(entry)
            if form.get("client_id") != CLIENT_ID or form.get("client_secret") != CLIENT_SECRET:
                return self.answer(401, {"error": "invalid_client"})
            if form.get("grant_type") == "authorization_code":
                known = DATA["codes"].pop(form.get("code", ""), None)
                verifier = form.get("code_verifier", "")
                challenge = base64.urlsafe_b64encode(hashlib.sha256(verifier.encode()).digest()).rstrip(b"=").decode()
                if not known or known[0] != challenge or known[1] != form.get("redirect_uri"):
                    return self.answer(400, {"error": "invalid_grant", "error_description": "Bad verifier."})
                refresh = "rt-%d" % len(DATA["refresh"])
                DATA["refresh"].add(refresh)
            elif form.get("grant_type") == "refresh_token":
                refresh = form.get("refresh_token")
                if refresh not in DATA["refresh"]:
                    return self.answer(400, {"error": "invalid_grant"})
            else:
                return self.answer(400, {"error": "unsupported_grant_type"})
            access = "at-%d" % DATA["next"]
            DATA["next"] += 1
            DATA["access"].add(access)
            claims = base64.urlsafe_b64encode(json.dumps({"email": EMAIL}).encode()).rstrip(b"=").decode()
            out = {"access_token": access, "expires_in": 3600, "token_type": "Bearer",
                   "id_token": "e30." + claims + ".sig"}
            if form.get("grant_type") == "authorization_code":
                out["refresh_token"] = refresh
            plan = scenario().get("token")
            if plan == "no_access":
                del out["access_token"]
            if plan == "no_refresh":
                out.pop("refresh_token", None)
            return self.answer(200, out)
        if url.path == "/v1/uploads":
            entry["headers"] = {k: self.headers.get(k, "") for k in
                                ("X-Goog-Upload-Content-Type", "X-Goog-Upload-File-Name", "X-Goog-Upload-Protocol")}
            entry["bytes"] = len(raw)
        else:
            entry["json"] = json.loads(raw or b"{}")
        log(entry)
        if not self.authorised():
            return self.answer(401, {"error": {"code": 401, "message": "Request had invalid credentials."}})
        body = entry.get("json", {})
        if url.path == "/v1/albums":
            album = {"id": "alb-%d" % (len(ALBUMS) + 1), "title": body["album"]["title"], "isWriteable": True,
                     "items": []}
            ALBUMS.append(album)
            return self.answer(200, public(album, self.base()))
        if url.path == "/v1/mediaItems:search":
            hostile = scenario().get("search")
            if hostile in UNUSABLE_ANSWERS:
                return send_unusable_answer(self, hostile, "application/json")
            if hostile:
                try:
                    return self.answer(200, hostile_answer(hostile, "json"), "application/json")
                except (BrokenPipeError, ConnectionResetError):
                    return  # the client refused the answer before reading it all
            for album in ALBUMS:
                if album["id"] == body.get("albumId"):
                    return self.answer(200, {"mediaItems": [self.media(i, album["isWriteable"]) for i in album["items"]]})
            return self.answer(404, {"error": {"code": 404, "message": "No such album"}})
        if url.path == "/v1/uploads":
            if scenario().get("upload") == "fail":
                return self.answer(500, {"error": {"code": 500, "message": "The upload broke."}})
            with LOCK:
                token = "up-%d" % len(DATA["uploads"])
                path = os.path.join(STATE, "uploads")
                os.makedirs(path, exist_ok=True)
                with open(os.path.join(path, token + ".bin"), "wb") as f:
                    f.write(raw)
                DATA["uploads"][token] = (raw, self.headers.get("X-Goog-Upload-Content-Type", ""))
            return self.answer(200, token.encode(), "text/plain")
        if url.path == "/v1/mediaItems:batchCreate":
            album = next((a for a in ALBUMS if a["id"] == body.get("albumId")), None)
            results = []
            for new in body.get("newMediaItems", []):
                simple = new.get("simpleMediaItem", {})
                got = DATA["uploads"].get(simple.get("uploadToken"))
                if album is None or got is None or not album["isWriteable"]:
                    results.append({"status": {"code": 3, "message": "Invalid upload"}})
                    continue
                it = item("it-up-%d" % len(DATA["uploads"]) + simple.get("uploadToken"), simple.get("fileName", ""),
                          got[0], 1, 1, "2022-02-%02dT12:00:00Z" % (1 + len(album["items"]) % 28))
                it["mimeType"] = got[1]
                album["items"].append(it)
                results.append({"uploadToken": simple.get("uploadToken"), "status": {"message": "Success"},
                                "mediaItem": self.media(it, True)})
            return self.answer(200, {"newMediaItemResults": results})
        if url.path.startswith("/v1/albums/") and url.path.endswith(":batchRemoveMediaItems"):
            album_id = urllib.parse.unquote(url.path[len("/v1/albums/"):-len(":batchRemoveMediaItems")])
            album = next((a for a in ALBUMS if a["id"] == album_id), None)
            if album is None or not album["isWriteable"]:
                return self.answer(400, {"error": {"code": 400, "message": "Album not writeable"}})
            ids = set(body.get("mediaItemIds", []))
            album["items"] = [i for i in album["items"] if i["id"] not in ids]
            return self.answer(200, {})
        self.answer(404, {"error": {"code": 404, "message": "Unknown address"}})


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True


def main():
    server = Server(("127.0.0.1", 0), Handler)
    with open(os.path.join(STATE, "port.tmp"), "w") as f:
        f.write(str(server.server_address[1]))
    os.rename(os.path.join(STATE, "port.tmp"), os.path.join(STATE, "port"))
    server.serve_forever()


if __name__ == "__main__":
    main()
