"""What the loopback fakes of the photo services share."""
import json
import os


def read_scenario(state):
    """The test's plan for the fake: scenario.json of the state folder, read at every call
    ({} while there is none or it does not read)."""
    try:
        with open(os.path.join(state, "scenario.json")) as f:
            return json.load(f)
    except (OSError, ValueError):
        return {}


def cover_jpeg(colour):
    """A real JPEG for an album's cover or thumbnail: 48x32 of the colour with a red
    top-left corner."""
    import io
    from PIL import Image
    picture = Image.new("RGB", (48, 32), colour)
    picture.paste((255, 0, 0), (0, 0, 12, 8))
    out = io.BytesIO()
    picture.save(out, "JPEG", quality=90)
    return out.getvalue()


# The answers no client should read, each a plan the fakes take for an album's listing:
# nested 200,000 deep, 60 MB, declaring an external entity, no document at all.
HOSTILE_ANSWERS = ("deep", "huge", "entities", "garbage")


# The answers a listing cannot use though nothing in them is hostile: cut short (a
# length of 200,000 bytes announced, 400 sent, the connection closed), a web page with
# status 200 (a portal's or a proxy's), status 500, and a portal's JSON object with
# status 200 (no member of a listing; its "result" a text).
UNUSABLE_ANSWERS = ("cut", "html", "error500", "foreign")


def send_unusable_answer(handler, kind, content_type="text/xml"):
    """Answers the request with the unusable answer of the kind (one of UNUSABLE_ANSWERS)."""
    page = b"<!DOCTYPE html><html><head><title>Sign in to the network</title></head><body><p>Sign in first.</p></body></html>"
    status, ctype, body, length = {
        "cut": (200, content_type, b"<" * 400, 200000),
        "html": (200, "text/html", page, len(page)),
        "error500": (500, "text/html", b"<html><body>Internal Server Error</body></html>", None),
        "foreign": (200, "application/json", b'{"result": "portal", "message": "Sign in to the network first."}', None),
    }[kind]
    handler.send_response(status)
    handler.send_header("Content-Type", ctype)
    handler.send_header("Content-Length", str(length if length is not None else len(body)))
    handler.send_header("Connection", "close")
    handler.end_headers()
    try:
        handler.wfile.write(body)
        handler.wfile.flush()
    except (BrokenPipeError, ConnectionResetError):
        pass
    handler.close_connection = True


def hostile_answer(kind, form):
    """The body of a hostile answer of the kind (one of HOSTILE_ANSWERS) for a service
    whose answers are form ("xml" or "json")."""
    depth = 200000
    if kind == "deep":
        if form == "json":
            return b'{"result":' + b"[" * depth + b"]" * depth + b"}"
        return b'<?xml version="1.0"?><rsp stat="ok">' + b"<a>" * depth + b"</a>" * depth + b"</rsp>"
    if kind == "huge":
        filler = b"x" * (60 << 20)
        if form == "json":
            return b'{"result":[],"filler":"' + filler + b'"}'
        return b'<?xml version="1.0"?><rsp stat="ok"><filler>' + filler + b"</filler></rsp>"
    if kind == "entities":
        return (b'<?xml version="1.0"?><!DOCTYPE rsp [<!ENTITY x SYSTEM "file:///etc/passwd">]>'
                b'<rsp stat="ok" status="ok">&x;</rsp>')
    return b"\x01\x02garbage<<>>{"
