#!/usr/bin/python3
"""A loopback HTTPS server that plays the DPhoto web service for the tests.

It makes its own self-signed certificate with openssl, writes its port and the
certificate's path to the state folder, and checks every call it is sent: the form
fields each endpoint needs, the checksum recomputed with hashlib.md5, the multipart body
parsed with Python's email parser, the uploaded bytes saved for the test's checks. Each
call is logged as one JSON line in calls.jsonl. A test steers the answers by writing
scenario.json (read at every call): an endpoint's plan may be one of fake_state's
HOSTILE_ANSWERS too.

    dphoto_server.py STATE_FOLDER APP_KEY APP_SECRET
"""
import email.parser
import email.policy
import hashlib
import http.server
import json
import os
import socketserver
import ssl
import subprocess
import sys
import threading
import time

from fake_state import HOSTILE_ANSWERS, UNUSABLE_ANSWERS, cover_jpeg, hostile_answer, read_scenario, send_unusable_answer

STATE, APP_KEY, APP_SECRET = sys.argv[1], sys.argv[2], sys.argv[3]
LOCK = threading.Lock()
COUNTER = {"upload": 0}

REQUIRED = {
    "user/xauth": ["format", "auth_mode", "app_key", "user_id", "scope", "user_password", "checksum"],
    "user/getContents": ["format", "app_key", "auth_token", "user_id", "checksum"],
    "user/checkUploads": ["format", "app_key", "auth_token", "user_id", "file_names", "file_sizes", "checksum"],
    "album/create": ["format", "app_key", "auth_token", "user_id", "album_title", "album_folder", "album_hidden",
                     "album_download", "checksum"],
    "file/upload": ["format", "app_key", "auth_token", "user_id", "album_id", "watermark_id", "checksum"],
}


# The albums' contents: "f1" holds albums, "a2" two photos (one with its size as text,
# one without a height), "a3" four photos whose downloads name themselves in hostile ways.
ALBUM_CONTENTS = {
    "f1": [{"album_id": "a2", "album_title": "Rome", "album_contains": "photos"}],
    "a2": [{"file_id": 501, "file_title": "Colosseum", "file_original_width": "4000", "file_original_height": "3000",
            "file_medium_url": "https://127.0.0.1/none"},
           {"file_id": 502, "file_title": "Forum", "file_original_width": "4000"}],
    "a3": [{"file_id": n, "file_title": "Title %d" % n} for n in (601, 602, 603, 604)],
}
DISPOSITIONS = {
    "601": "attachment; filename=IMG_1.jpg",
    "602": "attachment; filename=..%2F..%2Fevil.jpg",
    "603": 'attachment; filename="/etc/x"',
}


def photo_bytes(file_id):
    return b"\xff\xd8\xff\xe0" + ("dphoto-%s-" % file_id).encode() * 40 + b"\xff\xd9"


def scenario():
    return read_scenario(STATE)


def parse_multipart(content_type, body):
    """The form fields and the file part, read by the email package's MIME parser."""
    head = b"Content-Type: " + content_type.encode() + b"\r\nMIME-Version: 1.0\r\n\r\n"
    message = email.parser.BytesParser(policy=email.policy.HTTP).parsebytes(head + body)
    if not message.is_multipart():
        return None, None, ["body is not multipart"]
    fields, upload, problems = {}, None, []
    for part in message.iter_parts():
        disposition = part.get("Content-Disposition")
        if disposition is None:
            continue  # the empty last part before the closing line
        name = part.get_param("name", header="content-disposition")
        filename = part.get_param("filename", header="content-disposition")
        payload = part.get_payload(decode=True)
        if payload is None:
            payload = part.get_payload().encode("utf-8", "surrogateescape")
        if filename is not None:
            upload = {"name": name, "filename": filename, "content_type": part.get_content_type(),
                      "encoding": part.get("Content-Transfer-Encoding"), "bytes": payload}
        else:
            if name in fields:
                problems.append("field sent twice: " + name)
            fields[name] = payload.decode("utf-8")
    return fields, upload, problems


def checksum_of(fields):
    text = "".join(k + "=" + fields[k] for k in sorted(fields) if k not in ("file", "checksum"))
    return hashlib.md5((text + APP_SECRET).encode("utf-8")).hexdigest()


def deep_tree(depth):
    # Written as text: the json module itself refuses such depth.
    head = '[{"album_id": "1", "album_title": "A", "album_folder": false, "album_contents": '
    return '{"status": "ok", "result": ' + head * depth + "[]" + "}]" * depth + "}"


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def answer(self, status, body, content_type="application/json"):
        data = body.encode() if isinstance(body, str) else body
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def do_GET(self):
        """The photos' bytes under /dl/<file id>, named by the Content-Disposition of DISPOSITIONS;
        the albums' covers under /cover/<album id>."""
        parts = self.path.strip("/").split("/")
        if len(parts) == 2 and parts[0] == "cover":
            return self.answer(200, cover_jpeg((32, 160, 64)), "image/jpeg")
        if len(parts) != 2 or parts[0] != "dl":
            return self.answer(404, "{}")
        data = photo_bytes(parts[1])
        self.send_response(200)
        self.send_header("Content-Type", "image/jpeg")
        if parts[1] in DISPOSITIONS:
            self.send_header("Content-Disposition", DISPOSITIONS[parts[1]])
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0"))
        body = b""
        while len(body) < length:
            chunk = self.rfile.read(min(65536, length - len(body)))
            if not chunk:
                break
            body += chunk
        endpoint = self.path.strip("/")
        fields, upload, problems = parse_multipart(self.headers.get("Content-Type", ""), body)
        record = {"endpoint": endpoint, "user_agent": self.headers.get("User-Agent"),
                  "content_length": self.headers.get("Content-Length"), "problems": problems}
        if fields is None:
            fields = {}
        record["fields"] = fields
        for key in REQUIRED.get(endpoint, []):
            if key not in fields:
                problems.append("missing field " + key)
        if fields.get("app_key") != APP_KEY:
            problems.append("wrong app_key")
        if "file" in fields:
            problems.append("'file' sent as a plain field")
        record["checksum_ok"] = fields.get("checksum") == checksum_of(fields)
        if not record["checksum_ok"]:
            problems.append("checksum mismatch")
        if endpoint != "user/xauth" and fields.get("auth_token") != "tok-1234":
            problems.append("wrong auth_token")
        if upload is not None:
            with LOCK:
                COUNTER["upload"] += 1
                number = COUNTER["upload"]
            saved = os.path.join(STATE, "upload_%d.bin" % number)
            with open(saved, "wb") as f:
                f.write(upload["bytes"])
            record["upload"] = {"number": number, "saved": saved, "filename": upload["filename"],
                                "content_type": upload["content_type"], "encoding": upload["encoding"],
                                "size": len(upload["bytes"]),
                                "sha256": hashlib.sha256(upload["bytes"]).hexdigest()}
        with LOCK:
            with open(os.path.join(STATE, "calls.jsonl"), "a") as f:
                f.write(json.dumps(record) + "\n")

        plan = scenario().get(endpoint, "ok")
        if isinstance(plan, list):  # one plan per call of the endpoint, in order
            calls = [r for r in read_calls() if r["endpoint"] == endpoint]
            plan = plan[min(len(calls), len(plan)) - 1]
        if plan in UNUSABLE_ANSWERS:
            return send_unusable_answer(self, plan, "application/json")
        if plan in HOSTILE_ANSWERS:
            try:
                return self.answer(200, hostile_answer(plan, "json"))
            except (BrokenPipeError, ConnectionResetError):
                return  # the client refused the answer before reading it all
        if plan == "drop":
            self.close_connection = True
            self.connection.shutdown(2)
            return
        if plan == "slow":
            time.sleep(1)
            plan = "ok"
        if plan == "html500":
            return self.answer(500, "<html><body>Internal error</body></html>", "text/html")
        if plan == "errors":
            return self.answer(200, json.dumps({"errors": [{"message": "Invalid token"}]}))
        if plan == "brackets":
            return self.answer(200, "[" * (10 << 20))
        if plan == "deep":
            return self.answer(200, deep_tree(10000))
        if plan == "noresult":
            return self.answer(200, json.dumps({"status": "ok"}))
        if plan == "coverfile":
            return self.answer(200, json.dumps({"status": "ok", "result": [
                {"album_id": "9", "album_title": "Cover", "album_folder": False,
                 "album_cover": {"file_square_url": "file:///etc/passwd"}}]}))
        if plan.startswith("error"):
            return self.answer(200, json.dumps({"status": "error", "code": "5", "message": "Upload refused",
                                                "method": endpoint.replace("/", ".")}))
        if endpoint == "user/xauth":
            ok = fields.get("user_password") == "secret-pw"
            if not ok:
                return self.answer(200, json.dumps({"status": "error", "code": 2, "message": "Wrong password",
                                                    "method": "user.xauth"}))
            return self.answer(200, json.dumps({"status": "ok", "result": {"auth_token": "tok-1234",
                                                                          "user_id": 4711}}))
        if endpoint == "user/getContents":
            return self.answer(200, json.dumps({"status": "ok", "result": [
                {"album_id": "f1", "album_title": "Trips", "album_folder": True, "album_total": 0, "album_contains": "Albums",
                 "album_contents": [{"album_id": "a2", "album_title": "Rome", "album_folder": False,
                                     "album_total": 3}]},
                {"album_id": "a3", "album_title": "Garden", "album_folder": False, "album_total": 1,
                 "album_contains": "photos",
                 "album_cover": {"file_medium_url": "https://127.0.0.1:%d/cover/a3" % self.server.server_address[1]}}]}))
        if endpoint == "user/checkUploads":
            verdict = [{"file_name": fields.get("file_names")}]
            if plan == "refuse":
                verdict[-1]["error"] = "type not accepted"
            return self.answer(200, json.dumps({"status": "ok", "result": verdict}))
        if endpoint == "album/create":
            return self.answer(200, json.dumps({"status": "ok", "result": {
                "album_id": "new-77", "album_title": fields.get("album_title", "")}}))
        if endpoint == "file/upload":
            return self.answer(200, json.dumps({"status": "ok", "result": {"file_id": COUNTER["upload"]}}))
        if endpoint == "album/getContents":
            return self.answer(200, json.dumps({"status": "ok", "result": ALBUM_CONTENTS.get(fields.get("album_id"), [])}))
        if endpoint == "file/delete":
            return self.answer(200, json.dumps({"status": "ok", "result": True}))
        if endpoint == "file/download":
            return self.answer(200, json.dumps({"status": "ok", "result": {
                "download_url": "https://127.0.0.1:%d/dl/%s" % (self.server.server_address[1], fields.get("file_id"))}}))
        return self.answer(404, json.dumps({"status": "error", "code": 404, "message": "no such call",
                                            "method": endpoint}))


def read_calls():
    try:
        with open(os.path.join(STATE, "calls.jsonl")) as f:
            return [json.loads(line) for line in f if line.strip()]
    except OSError:
        return []


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True


def main():
    cert, key = os.path.join(STATE, "cert.pem"), os.path.join(STATE, "key.pem")
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1", "-subj",
                    "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1,DNS:localhost",
                    "-keyout", key, "-out", cert], check=True, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)
    server = Server(("127.0.0.1", 0), Handler)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    with open(os.path.join(STATE, "port.tmp"), "w") as f:
        f.write(str(server.server_address[1]))
    os.rename(os.path.join(STATE, "port.tmp"), os.path.join(STATE, "port"))
    server.serve_forever()


if __name__ == "__main__":
    main()
