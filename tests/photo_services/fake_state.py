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
