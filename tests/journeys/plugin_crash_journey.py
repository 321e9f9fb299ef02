"""A filter module that brings the program down (the test module that raises SIGSEGV):
Effects > Plug-ins > Ordalith Tests > Crash Filter ends the program. At the next start the
module's bundle lies in the "Plug-ins (Disabled)" folder beside the Plug-ins folder, no
longer in it (the file system read directly), and one window names the plug-in, says
how to bring it back and that the windows were not restored (no second note over it);
the other test modules stay where they were."""

import os
import re

from journey import Session, main, wait_until
from plugin_host_journey import install_fixtures

NAME = "Crash Filter"


def journey():
    from PIL import Image
    with Session(accessibility=True) as s:
        plugins = install_fixtures(s.env()["XDG_DATA_HOME"])
        disabled = os.path.join(os.path.dirname(plugins), "Plug-ins (Disabled)")
        assert os.path.isdir(os.path.join(plugins, "Crasher.plugin")), "the crashing test module is not built"
        source = os.path.join(s.work, "photo.png")
        Image.new("RGB", (320, 240), (40, 90, 200)).save(source)
        first = s.launch(source)
        win = s.wait_window(r"^photo\.png")
        s.menu(win, "Effects", "Plug-ins", "Ordalith Tests", NAME)
        status = s.wait_exit(first, 60)
        assert status != 0, "the program ended normally (%d): the module did not crash it" % status

        s.launch(source)
        s.wait_window(r"^photo\.png")
        note = s.wait_window(r"^Plug-in Set Aside$", 60)
        moved = os.path.join(disabled, "Crasher.plugin")
        assert os.path.isdir(os.path.join(moved, "Contents", "Linux")), \
            "the module was not moved into %s (%s)" % (disabled, os.listdir(os.path.dirname(plugins)))
        assert not os.path.exists(os.path.join(plugins, "Crasher.plugin")), "the module is still in the Plug-ins folder"
        assert os.path.isdir(os.path.join(plugins, "Inverter.plugin")), "another module was moved as well"
        said = wait_until(lambda: [c.get_name() for c in s.controls(note, role="label")
                                   if NAME in (c.get_name() or "") or "move it back" in (c.get_name() or "")],
                          30, "the note's texts")
        text = " ".join(said)
        assert re.search(re.escape(NAME), text), "the note does not name the plug-in: %r" % text
        assert moved in text and plugins in text and "move it back" in text, \
            "the note does not say where the module went and how to bring it back: %r" % text
        # The one note says why the windows were not restored too: a second note put over
        # it hid it.
        assert "windows Ordalith had open were not restored" in text, "the note does not say the windows stayed: %r" % text
        assert not s.controls(None, name="Ordalith did not quit normally.*", role="label"), \
            "a second note about the unclean end came over the set-aside note"


if __name__ == "__main__":
    main(journey)
