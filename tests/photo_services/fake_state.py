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
