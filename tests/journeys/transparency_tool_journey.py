"""The transparency tool's settings on an 8-colour GIF (opened as a full-colour picture):
B chooses the tool and a double click on its button in the toolbox opens "Transparency";
the make-transparent box is switched on and the picture's colour 5 typed into the colour
panel; OK, and Save As GIF writes a file in which Pillow finds exactly the pixels of
colour 5 transparent and every other pixel's colour unchanged."""

import os

from PIL import Image

from journey import Session, main, save_as, text, toolbox_button, type_into, wait_until

TITLE = "^Transparency$"


def journey():
    with Session(accessibility=True) as s:
        path = os.path.join(s.work, "eight.gif")
        im = Image.new("P", (64, 32))
        im.putpalette([v for i in range(8) for v in (i * 32, 255 - i * 32, (i * 80) % 256)])
        im.putdata([(x // 8) % 8 for y in range(32) for x in range(64)])
        im.save(path)
        s.launch(path)
        win = s.wait_front_window(r"eight\.gif")
        s.activate(win)
        s.menu(win, "Window", "Toolbox")
        toolbox = s.wait_window("^Toolbox$")
        s.activate(win)
        s.key(win, "b")

        # The transparency tool: the button in row 6 of the right column, read once the
        # palette holds its place (the window manager may still be placing it).
        s.settled_geometry(toolbox)
        button = toolbox_button(s, toolbox, 6 * 2 + 1)
        s.run(["xdotool", "mousemove", "--sync", str(button[0]), str(button[1]), "click", "--repeat", "2",
               "--delay", "80", "1"])
        dialog = s.wait_window(TITLE)
        # set_checked clicks again until the box shows the tick.
        box = s.wait_control(dialog, name="^Make colour transparent$", role="check box")
        s.set_checked(box, "the make-transparent box")
        # The GIF opens as a full-colour picture: the colour comes from the colour panel.
        s.press(s.wait_control(dialog, name="^Transparent colour$"))
        panel = s.wait_window("^Colors$")
        html = s.wait_control(panel, name="^HTML:$", role="text")
        type_into(s, panel, html, "#a05f90")  # the picture's colour 5
        wait_until(lambda: text(html).lower() == "#a05f90", 10, "the panel to hold #a05f90 (%r)" % text(html))
        # The shared panel has no buttons of its own: its colour is taken as it changes.
        s.key(panel, "Escape")
        s.wait_no_window("^Colors$")
        # The dialog is pressed once it has the focus back, for the window manager and the
        # program: a click on it while the window manager was still giving it the focus
        # after the panel closed was lost, the dialog left open.
        s.activate(dialog)
        s.press(s.wait_control(dialog, name="^OK$", role="push button"))
        s.wait_no_window(TITLE)

        saved = save_as(s, win, "clear.gif", leave=(toolbox,))
        with Image.open(saved) as out:
            index = out.info.get("transparency")
            assert index is not None, "the saved file has no transparent colour"
            got = list(out.getdata())
            palette = out.getpalette()
        with Image.open(path) as src:
            want = list(src.getdata())
            colours = src.getpalette()
        # Exactly the pixels of colour 5 are transparent; the others keep their colours.
        clear = [g == index for g in got]
        assert clear == [w == 5 for w in want], "%d transparent pixels, not the %d of colour 5" % (
            sum(clear), want.count(5))
        for g, w in zip(got, want):
            if w != 5:
                assert palette[3 * g:3 * g + 3] == colours[3 * w:3 * w + 3], "a pixel of colour %d changed" % w

if __name__ == "__main__":
    main(journey)
