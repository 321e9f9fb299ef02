"""File > Force Save All To… writes every open picture into one chosen folder: photo.jpg
and its Floyd-Steinberg duplicate (Image > New Image from Image) go into "out" under
their window names, each read back by ImageMagick's identify at the picture's size,
while photo.jpg's own file stays as it was."""

import os
import subprocess

from PIL import Image

from journey import Session, fill_folder_panel, full_size, idle_before, main, require_tools, sha256, wait_until

PANEL = "^Select folder to force save all documents to$"


def identify(path):
    r = subprocess.run(["identify", "-format", "%m %w %h", path], capture_output=True, text=True)
    return r.stdout.strip() if r.returncode == 0 else None


def journey():
    require_tools("identify")
    with Session(accessibility=True) as s:
        w, h = (480, 320) if full_size() else (96, 64)
        source = os.path.join(s.work, "photo.jpg")
        im = Image.new("RGB", (w, h))
        im.putdata([((x * 255) // w, (y * 255) // h, 120) for y in range(h) for x in range(w)])
        im.save(source, quality=90)
        before = sha256(source)
        out = os.path.join(s.work, "out")
        os.makedirs(out)

        s.launch(source)
        win = s.wait_window(r"^photo\.jpg")
        s.activate(win)
        s.menu(win, "Image", "New Image from Image", "Duplicate with Floyd-Steinberg Dithering")
        copy = s.wait_window(r"photo\.jpg \(Floyd-Steinberg\)")
        s.activate(copy)
        s.menu(copy, "File", "Force Save All To\u2026")
        panel = wait_until(lambda: s.windows(PANEL), 60, "the folder panel", interval=0.5)[0]
        fill_folder_panel(s, panel, PANEL, out)

        targets = [os.path.join(out, "photo.jpg"), os.path.join(out, "photo.jpg (Floyd-Steinberg)")]
        answered = set()

        def written():
            if all(identify(t) for t in targets):
                return True
            # The format's own questions take their default.
            for x in s.windows("."):
                if x not in (win, copy) and x not in answered and not s.windows(PANEL):
                    answered.add(x)
                    s.key(x, "Return")
            return False

        wait_until(written, 90, "both pictures in the chosen folder",
                   doomed=idle_before(s, written, "both pictures in the chosen folder"))
        for t in targets:
            kind, width, height = identify(t).split()
            assert (int(width), int(height)) == (w, h), "%s is %sx%s" % (t, width, height)
        assert sha256(source) == before, "the picture's own file changed"
        assert sorted(os.listdir(out)) == sorted(os.path.basename(t) for t in targets), os.listdir(out)


if __name__ == "__main__":
    main(journey)
