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
