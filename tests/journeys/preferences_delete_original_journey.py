"""Preferences > Save > General: found through the window's search ("Move the original"),
the switch that moves the original to the Trash after a Save As is turned on and OK
stores it (plistutil reads the preferences file). A camera-size JPEG saved as PNG then
leaves a PNG that Pillow decodes, and the JPEG is in the freedesktop Trash with its
information file."""

import os

from journey import Session, full_size, is_checked, main, save_as, stored_preference, text, wait_until

KEY = "ODShouldDeleteOriginalAfterSave"
SWITCH = "Move the original to the Trash after saving as another file"


def journey():
    from PIL import Image
    with Session(accessibility=True) as s:
        width, height = (4000, 3000) if full_size() else (400, 300)
        photo = os.path.join(s.work, "camera.jpg")
        picture = Image.new("RGB", (width, height))
        picture.paste((200, 120, 40), (0, 0, width // 2, height))
        picture.paste((30, 90, 180), (width // 2, 0, width, height))
        picture.save(photo, quality=90)
        app = s.launch(photo)
        win = s.wait_window(r"camera\.jpg")

        s.key(win, "ctrl+comma")
        prefs = s.wait_window("^General$")
        field = s.wait_control(prefs, name="Search", role="text")
        s.press(field, keys_follow=True)
        before = set(s.app_windows())
        s.type(None, "Move the original")
        wait_until(lambda: text(field) == "Move the original", 10, "the search text")
        # The found paths come in a list of their own under the field; Down moves into it.
        wait_until(lambda: set(s.app_windows()) - before, 20, "the list of found paths")
        s.key(None, "Down")
        s.key(None, "Return")
        switch = s.wait_control(prefs, name=SWITCH, role="check box")
        assert not is_checked(switch), "the switch is on before it was turned on"
        s.press(switch)
        wait_until(lambda: is_checked(switch), 10, "the switch to be on")
        s.press(s.wait_control(prefs, name="OK", role="push button"))
        s.wait_no_window("^Save$")
        wait_until(lambda: stored_preference(s, KEY) is True, 30, "%s true in the preferences file" % KEY)

        png = save_as(s, win, "camera.png")
        with Image.open(png) as im:
            im.load()
            assert im.size == (width, height), im.size
        trash = os.path.join(s.home, ".local", "share", "Trash")
        wait_until(lambda: not os.path.exists(photo), 30, "the JPEG to leave its folder")
        trashed = os.path.join(trash, "files", "camera.jpg")
        assert os.path.exists(trashed), "the JPEG is not in the Trash: %s" % os.listdir(os.path.join(trash, "files"))
        assert os.path.exists(os.path.join(trash, "info", "camera.jpg.trashinfo"))
        with Image.open(trashed) as im:
            assert im.size == (width, height)

        s.key(win, "ctrl+q")
        for w in s.windows("."):
            if w != win:
                s.key(w, "Return")
        assert s.wait_exit(app) == 0, "the program did not end cleanly"


if __name__ == "__main__":
    main(journey)
