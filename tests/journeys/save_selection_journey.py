"""Save As of only the selection leaves the document as it was: a piece another program
offers on the clipboard (xclip, image/png) pasted into an open picture is the selection.
The save panel's "Save Selection Only" starts unticked (a selection alone does not choose
it); ticked, the file holds the piece alone (Pillow: its size and pixels), the window
keeps its name and edited mark, and Ctrl+W asks (Cancel keeps it). The next Save As
starts ticked, as the user left it."""

import os

from clipboard_exchange_journey import offer_png, picture, same_pixels
from journey import Session, is_checked, main, quiet_since, require_tools, wait_until


def journey():
    require_tools("xclip")
    from PIL import Image
    with Session(accessibility=True) as s:
        target = os.path.join(s.work, "whole.png")
        Image.new("RGB", (90, 60), (250, 240, 200)).save(target)
        s.launch(target)
        win = s.wait_window(r"^whole\.png")
        piece = picture(31, 17, (30, 160, 90))
        offer_png(s, piece)
        s.key(win, "ctrl+v")
        s.wait_title(win, r"^whole\.png\b.*\*$")

        s.key(win, "ctrl+shift+s")
        panel = s.wait_window("^Save As$")
        box = s.wait_control(panel, name="^Save Selection Only$", role="check box")
        assert not is_checked(box), "Save Selection Only starts ticked because there is a selection"
        s.key(panel, "ctrl+a")
        s.type(panel, "piece.png")
        s.set_checked(box, "Save Selection Only", on=True)
        s.press(s.wait_control(panel, name="^Save$", role="push button"))
        saved = os.path.join(s.work, "piece.png")
        settled = []
        wait_until(lambda: quiet_since(settled, os.path.exists(saved) and not s.windows("^Save As$")), 60,
                   "piece.png to be saved")
        with Image.open(saved) as im:
            assert same_pixels(im, piece), "the file holds %s, not the pasted piece" % (im.size,)
        title = s.title(win)
        assert title.startswith("whole.png") and title.endswith("*"), \
            "the window was renamed or lost its mark: %r" % title

        s.key(win, "ctrl+w")
        s.wait_control(name=r"(?s)Do you want to save the changes.*whole\.png.*", role="label")
        s.press(s.wait_control(name="^Cancel$", role="push button"))
        wait_until(lambda: s.control(name="^Cancel$", role="push button") is None, 30, "the question to close")
        assert s.windows(r"^whole\.png\b.*\*$"), "the picture closed after Cancel"

        s.key(win, "ctrl+shift+s")
        panel = s.wait_window("^Save As$")
        box = s.wait_control(panel, name="^Save Selection Only$", role="check box")
        assert is_checked(box), "Save Selection Only does not start as the user left it"
        s.key(panel, "Escape")
        s.wait_no_window("^Save As$")


if __name__ == "__main__":
    main(journey)
