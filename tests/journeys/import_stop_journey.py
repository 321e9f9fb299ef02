"""An import module that works on without calling back (the test module "Gradient
Scanner" with OD_ACQUIRE_HANG=1, which asks the host nothing for up to a minute): File >
Import > Gradient Scanner, and while it runs the picture's window still answers the
accessibility bus; the run's progress sheet comes with a Cancel button, the sheet goes
within a second of Cancel though the module works on (the host gives it 0.3 s), the user
is told that nothing more was imported, and no scanned image opens."""

import os
import subprocess
import sys

from journey import Session, main
from plugin_host_journey import install_fixtures
from plugin_stop_journey import cancel_unanswering_run


# Run in a process of its own: the action's answer comes only when the command returns,
# and the journey's own bus connection is to stay free meanwhile.
_ACT = """
import sys, gi
gi.require_version("Atspi", "2.0")
from gi.repository import Atspi
path = sys.argv[1:]
walk = ("application", "frame", "menu bar", "menu", "menu item", "popup menu")
def find(node, depth):
    if node is None or depth > 12:
        return None
    for i in range(node.get_child_count()):
        child = node.get_child_at_index(i)
        if child is None:
            continue
        role = child.get_role_name()
        if role in ("menu", "menu item") and child.get_name() == path[-1] and \\
                child.get_state_set().contains(Atspi.StateType.SHOWING):
            return child
        if role in walk:
            found = find(child, depth + 1)
            if found is not None:
                return found
    return None
desktop = Atspi.get_desktop(0)
for i in range(desktop.get_child_count()):
    app = desktop.get_child_at_index(i)
    if app is not None and "ordalith" in (app.get_name() or "").lower():
        item = find(app, 0)
        if item is not None:
            print("found", flush=True)
            try:
                item.do_action(0)
            except Exception:
                pass
            sys.exit(0)
sys.exit(1)
"""


def choose_by_action(s, win, *path):
    """Chooses the menu command by its accessible action, as a screen reader does: the
    menus above it opened and left open; the journey goes on while the action waits."""
    s.menu(win, *path[:-1])
    act = subprocess.Popen([sys.executable, "-c", _ACT, path[-1]], env=s.env(), stdout=subprocess.PIPE,
                           start_new_session=True)
    line = act.stdout.readline().decode()
    assert line.startswith("found"), "the menu item %r was not found" % " > ".join(path)
    return act


def stop_import(hang, by_action=False):
    """The run of the module working on where OD_ACQUIRE_HANG says (1: its start, 3: its
    Prepare call), cancelled in its progress sheet; chosen by a click, or by the item's
    accessible action with its menus left open."""
    from PIL import Image
    with Session(accessibility=True) as s:
        install_fixtures(s.env()["XDG_DATA_HOME"])
        source = os.path.join(s.work, "photo.png")
        Image.new("RGB", (64, 48), (90, 120, 150)).save(source)
        os.environ["OD_ACQUIRE_HANG"] = hang
        s.launch(source)
        win = s.wait_window(r"^photo\.png")
        act = None
        if by_action:
            act = choose_by_action(s, win, "File", "Import", "Gradient Scanner")
        else:
            s.menu(win, "File", "Import", "Gradient Scanner")
        took, said = cancel_unanswering_run(s, win, "Gradient Scanner")
        print("the import's sheet went %.2f s after Cancel" % took)
        assert took < 1.0, "the sheet stayed %.2f s after Cancel" % took
        assert "nothing more was imported" in said, said
        assert not s.windows(r"^Scanned Image"), "a scanned image opened after the import was given up on"
        if act is not None:
            act.wait(30)


def journey():
    stop_import("1")


if __name__ == "__main__":
    main(journey)
