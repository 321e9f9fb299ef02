"""The bottom bar's "Info" switch shows the information palette and hides it again, and
follows the palette when Window > Information hides it."""

import os

from journey import Session, full_size, is_checked, main, wait_until


def journey():
    from PIL import Image
    width, height = (4000, 3000) if full_size() else (64, 48)
    with Session(accessibility=True) as s:
        path = os.path.join(s.work, "info.png")
        im = Image.new("RGB", (width, height), (120, 160, 200))
        im.paste((250, 20, 20), (0, 0, 8, 6))
        im.save(path)
        s.launch(path)
        win = s.wait_window(r"info\.png")
        info = s.wait_control(win, name="Info", role="check box")
        assert not s.windows("^Information$"), "the palette shows before it was asked for"

        s.press(info)
        s.wait_window("^Information$")
        wait_until(lambda: is_checked(s.control(win, name="Info", role="check box")), 10, "Info to show it is on")

        s.press(s.control(win, name="Info", role="check box"))
        s.wait_no_window("^Information$")
        wait_until(lambda: not is_checked(s.control(win, name="Info", role="check box")), 10, "Info to show it is off")

        # Shown by the switch, hidden by the Window menu: the switch follows.
        s.press(s.control(win, name="Info", role="check box"))
        s.wait_window("^Information$")
        s.menu(win, "Window", "Information")
        s.wait_no_window("^Information$")
        wait_until(lambda: not is_checked(s.control(win, name="Info", role="check box")), 10,
                   "Info to follow the palette hidden by Window > Information")


if __name__ == "__main__":
    main(journey)
