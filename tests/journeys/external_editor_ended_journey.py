"""A picture handed to another program and changed there outlives a run that ends without
its Quit: the stand-in editor paints its copy red, then the program is told to end
(SIGTERM, as at logout) or is killed (SIGKILL, as a crash ends it). The next start offers
the changed copy back before anything else; after the kill the note that the last session
did not end cleanly comes only once the offer is answered (shown with it, it stayed above
the offer and covered it). Delete takes the copy away; Open shows it in its window, red
(Pillow reads the copy), and the Quit then asks about it and Keep leaves it. The start
after the kill is one of those that greet with the help window (every third): the
greeting waits for the offer, and Open's window means it is not needed (shown first, the
help window held the program modal and the offer's Open opened nothing)."""

import os
import signal

from external_editor_quit_journey import stand_in_editor
from journey import Session, main, wait_until

HELP = "^Ordalith Help$"


def greet_with_help_at_next_start(s):
    """Makes the next start one that shows the help window at its end, as every third
    start does, counted in the preferences file."""
    import plistlib
    path = os.path.join(s.home, ".config", "Ordalith", "com.quenbright.ordalith9.plist")
    with open(path, "rb") as f:
        kept = plistlib.load(f)
    kept["ODHelpCounter"] = 3
    kept["ODShowHelpDialog"] = True
    with open(path, "wb") as f:
        plistlib.dump(kept, f, fmt=plistlib.FMT_BINARY)

OFFER = r"(?s).*handed to another program for editing was changed there since it was handed over\..*"
NOTE = "Ordalith did not quit normally last time.*"


def journey():
    from PIL import Image
    with Session(accessibility=True) as s:
        record, photo = stand_in_editor(s)
        roads = ((signal.SIGTERM, "Delete"), (signal.SIGKILL, "Open"))
        for number, (road, answer) in enumerate(roads, 1):
            app = s.launch(photo, log_name="handed-%d.log" % number)
            win = s.wait_window(r"photo\.png")
            s.menu(win, "Image", "Edit with External Editor", "Painter")
            # no doom: the stand-in editor's record is the only sign; a program that ends fails at once
            wait_until(lambda: open(record).read().count("done") >= number if os.path.exists(record) else None,
                       30, "the editor to change its copy")
            edited = [line for line in open(record).read().splitlines() if line != "done"][-1]
            assert Image.open(edited).convert("RGB").getpixel((3, 3)) == (255, 0, 0)
            app.send_signal(road)
            assert s.wait_exit(app, 30) == -road, "the program did not end with %s" % road.name
            assert os.path.exists(edited), "the edited copy went with the program (%s)" % road.name

            if answer == "Open":
                greet_with_help_at_next_start(s)
            app = s.launch(log_name="after-%d.log" % number)
            s.wait_control(None, name=OFFER, role="label", timeout=60)
            assert not s.controls(None, name=NOTE, role="label"), "the note of the unclean end is up with the offer"
            s.press(s.wait_control(None, name="^%s$" % answer, role="push button"))
            if answer == "Delete":
                # no doom: Delete's answer removes the file before the program goes on; one that ends fails below
                wait_until(lambda: not os.path.exists(edited) or None, 30, "the deleted copy to go")
                # Nothing is left to keep: told to end, it ends at once.
                app.send_signal(signal.SIGTERM)
                assert s.wait_exit(app, 30) == -signal.SIGTERM
                continue
            s.wait_control(None, name=NOTE, role="label", timeout=60)
            title = r"^%s" % os.path.basename(edited).replace(".", r"\.")

            def help_instead():
                if s.windows(HELP) and not s.windows(title):
                    return "the help window came and the copy's window did not: the Open was lost under it"
                return None
            wait_until(lambda: s.windows(title), 60, "the opened copy's window", doomed=help_instead)
            shown = s.wait_window(title)
            assert not s.windows(HELP), "the start greeted with the help window though Open showed a window"
            assert Image.open(edited).convert("RGB").getpixel((3, 3)) == (255, 0, 0)
            s.key(shown, "ctrl+q")

            def ended_unasked():
                if app.poll() is None:
                    return None
                return ("Quit ended the program (status %s) without asking about the copy changed in the other "
                        "program" % app.returncode)
            s.wait_control(None, name=r"(?s).*handed to another program.*was changed there\..*", role="label",
                           timeout=30, doomed=ended_unasked)
            s.press(s.wait_control(None, name="^Keep$", role="push button"))
            assert s.wait_exit(app, 60) == 0, "the program did not end cleanly after Keep"
            assert os.path.exists(edited), "the kept copy went with the Quit"


if __name__ == "__main__":
    main(journey)
