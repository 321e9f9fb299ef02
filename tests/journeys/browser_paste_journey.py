"""Paste into the folder the browser shows: two photos chosen in the grid and copied with
Ctrl+C land, with Ctrl+V, in the folder opened next (the same bytes; the sources stay);
the copy is offered to file managers as x-special/gnome-copied-files too. Two photos a
file manager copied (xclip serving x-special/gnome-copied-files) paste with Ctrl+V in the
grid as well, and two it cut move here."""

import os

from PIL import Image

from journey import Session, extents, full_size, is_showing, main, require_tools, sha256, wait_until


def item(s, window, name):
    """The shown item view's entry of that name."""
    for view in s.controls(window, name="Items", role="list"):
        if not is_showing(view):
            continue
        for i in range(view.get_child_count()):
            child = view.get_child_at_index(i)
            if child is not None and (child.get_name() or "") in (name, os.path.splitext(name)[0]):
                return child
    return None


def journey():
    require_tools("xclip")
    size = (3000, 2000) if full_size() else (160, 120)
    with Session(accessibility=True) as s:
        photos = os.path.join(s.work, "photos")
        dest = os.path.join(photos, "dest")
        other = os.path.join(s.work, "other")
        for folder in (dest, other):
            os.makedirs(folder)
        for i, name in enumerate(("a.jpg", "b.jpg")):
            Image.new("RGB", size, (40 * i, 120, 200)).save(os.path.join(photos, name), quality=90)
        for i, name in enumerate(("c.jpg", "d.jpg", "e.jpg", "f.jpg")):
            Image.new("RGB", size, (200, 40 * i, 90)).save(os.path.join(other, name), quality=90)

        s.launch("-browser", photos)
        browser = s.wait_window("^photos$")
        first = wait_until(lambda: item(s, browser, "a.jpg"), 60, "the photo a.jpg in the grid")
        x, y, w, h = extents(first)
        s.click(x + w // 2, y + h // 2, keys_follow=True)
        x, y, w, h = extents(item(s, browser, "b.jpg"))
        s.run(["xdotool", "mousemove", "--sync", str(x + w // 2), str(y + h // 2),
               "keydown", "ctrl", "click", "1", "keyup", "ctrl"])
        s.key(browser, "ctrl+c")
        wait_until(lambda: "x-special/gnome-copied-files" in s.run(
            ["xclip", "-o", "-selection", "clipboard", "-t", "TARGETS"], check=False), 20, "the copy on the clipboard")
        offered = s.run(["xclip", "-o", "-selection", "clipboard", "-t", "x-special/gnome-copied-files"]).split("\n")
        assert offered[0] == "copy" and sorted(offered[1:]) == [
            "file://" + os.path.join(photos, n) for n in ("a.jpg", "b.jpg")], offered

        # Into the subfolder, opened with a double click.
        x, y, w, h = extents(item(s, browser, "dest"))
        s.run(["xdotool", "mousemove", "--sync", str(x + w // 2), str(y + h // 2), "click", "--repeat", "2", "1"])
        browser = s.wait_window("^dest$")
        s.key(browser, "ctrl+v")
        for name in ("a.jpg", "b.jpg"):
            target = os.path.join(dest, name)
            wait_until(lambda: os.path.exists(target) and sha256(target) == sha256(os.path.join(photos, name)),
                       60, "the pasted " + name)
            assert os.path.exists(os.path.join(photos, name))

        # A file manager's copy, then its cut.
        for verb, names in (("copy", ("c.jpg", "d.jpg")), ("cut", ("e.jpg", "f.jpg"))):
            sources = [os.path.join(other, n) for n in names]
            digests = [sha256(p) for p in sources]
            listing = verb + "\n" + "\n".join("file://" + p for p in sources)
            s.spawn(["xclip", "-quiet", "-selection", "clipboard", "-t", "x-special/gnome-copied-files", "-i"],
                    input=listing.encode())
            wait_until(lambda: "x-special/gnome-copied-files" in s.run(
                ["xclip", "-o", "-selection", "clipboard", "-t", "TARGETS"], check=False), 10, "the file manager's " + verb)
            x, y, w, h = extents(wait_until(lambda: item(s, browser, "a.jpg"), 30, "the grid of dest"))
            s.click(x + w // 2, y + h // 2, keys_follow=True)
            s.key(browser, "ctrl+v")
            for name, digest, source in zip(names, digests, sources):
                target = os.path.join(dest, name)
                wait_until(lambda: os.path.exists(target) and sha256(target) == digest, 60, "the pasted " + name)
                wait_until(lambda: os.path.exists(source) == (verb == "copy"), 30, "the source of " + name)


if __name__ == "__main__":
    main(journey)
