"""The image window's items left off on an edited picture say what truly holds them back,
read over AT-SPI as a screen reader reads them: on a picture 8,200 pixels wide (past the
8,192 at which undo is off by default) inverted with Adjust > Invert, Edit > Undo says
undo is off for such pictures and where it is turned on, not that there is nothing to
undo; GPS > Apply Track names the missing track, not only a save; and the Scripts menu
lists a saved batch cut short, disabled, saying it cannot be read, beside a sound one."""

import os

from PIL import Image

from journey import Session, is_enabled, keyed_batch, main, wait_until

# (menu, item pattern, what its description must hold)
REASONS = (
    (("Edit",), "^Undo.*", ("over 8,192 pixels", "Preferences > General > Memory")),
    (("GPS",), "^Apply Track$", ("No GPS track is open",)),
    (("Scripts",), "^Broken Copy$", ("cannot be read",)),
)


def journey():
    with Session(accessibility=True) as s:
        actions = os.path.join(s.env()["XDG_DATA_HOME"], "Ordalith", "Actions")
        os.makedirs(actions)
        sound = keyed_batch([dict(action=6, active=True, name="Rotate", controller="ODRotateBatchController",
                                  angle=0, otherAngle=0, errorCorrection=0, addOpacifier=0)])
        for name, data in (("Turn Right", sound), ("Broken Copy", sound[:10])):
            path = os.path.join(actions, name)
            with open(path, "wb") as f:
                f.write(data)
            os.setxattr(path, "user.com.apple.FinderInfo", b"AKTIODLT" + bytes(24))
        picture = os.path.join(s.work, "wide.png")
        Image.new("RGB", (8200, 40), (40, 120, 200)).save(picture)

        app = s.launch(picture)
        window = s.wait_window("wide")
        gone = lambda: "the program ended" if app.poll() is not None else None
        before = s.title(window)
        s.menu(window, "Adjust", "Invert")
        wait_until(lambda: s.title(window) != before, 30, lambda: "the title to show the edit (%r)" % s.title(window),
                   doomed=gone)

        for path, item, wanted in REASONS:
            shown = " > ".join(path) + " > " + item.strip("^$").replace(".*", "")
            s.menu(window, *path)
            control = s.wait_control(window, name=item, role="menu item", menus=True, doomed=gone)
            description = control.get_description() or ""
            assert not is_enabled(control), "%s is enabled (its description %r)" % (shown, description)
            missing = [w for w in wanted if w not in description]
            assert not missing, "%s says %r, without %s" % (shown, description, missing)
            for _ in path:
                s.key(window, "Escape")
            s.key(window, "Escape")
        # The sound batch beside it is listed and can run.
        s.menu(window, "Scripts")
        turn = s.wait_control(window, name="^Turn Right$", role="menu item", menus=True, doomed=gone)
        assert is_enabled(turn), "Scripts > Turn Right is disabled: %r" % turn.get_description()
        s.key(window, "Escape")
        s.key(window, "Escape")
        app.kill()
        app.wait()


if __name__ == "__main__":
    main(journey)
