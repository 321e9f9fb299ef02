"""The Scripts menu lists the executable files of the user's Ordalith "Scripts" folder, made
anew each time it opens: choosing a script runs it as a program of its own, with no
arguments, and the file it writes shows it ran; a script placed there while the program
runs shows at the menu's next opening."""

import os
import stat

from journey import Session, main, wait_until


def place_script(folder, name, marker):
    path = os.path.join(folder, name)
    with open(path, "w") as f:
        f.write("#!/bin/sh\nprintf '%%s arguments\\n' \"$#\" > '%s'\n" % marker)
    os.chmod(path, os.stat(path).st_mode | stat.S_IXUSR)
    return path


def ran(marker):
    return os.path.exists(marker) and open(marker).read() == "0 arguments\n"


def journey():
    with Session(accessibility=True) as s:
        scripts = os.path.join(s.home, ".local", "share", "Ordalith", "Scripts")
        os.makedirs(os.path.join(scripts, "Tools"))
        first = os.path.join(s.work, "first.txt")
        place_script(os.path.join(scripts, "Tools"), "Write Marker.sh", first)
        with open(os.path.join(scripts, "notes.rtf"), "w") as f:
            f.write("{\\rtf1 not a script}\n")

        s.launch()
        win = s.wait_window("^Ordalith$")
        # The menu window is narrow: widen it so that the last menu of its bar shows.
        s.run(["xdotool", "windowsize", str(win), "1600", "400"])
        wait_until(lambda: s.geometry(win)[2] >= 1600, 30, "the menu window to widen")
        s.activate(win)
        s.menu(win, "Scripts", "Write Marker")
        wait_until(lambda: ran(first), 60, "the first script to write its file")

        second = os.path.join(s.work, "second.txt")
        place_script(scripts, "another (one); echo", second)
        s.menu(win, "Scripts", "another (one); echo")
        wait_until(lambda: ran(second), 60, "the script placed later to write its file")
        assert not os.path.exists(os.path.join(s.work, "echo")), "the script's name went through a shell"


if __name__ == "__main__":
    main(journey)
