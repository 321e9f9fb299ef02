"""Image > Edit with External Editor hands a copy of the picture to another program (here
a stand-in editor that paints the copy red and saves it in place). The copy lies outside
the program's temporary folder; after the editor changed it, Ctrl+Q asks about it, and
Keep leaves it, red (Pillow), where it was once the program has ended. A second picture
handed over and left as it was goes with the Quit, unasked; a third left as it was but
still held open by the editor stays (the editor may yet save there). An entry whose
script's interpreter is not there says it could not be started, naming the interpreter;
an entry given %u gets one well-formed file URL that decodes to the copy (whose folder's
name holds a space)."""

import os
import stat

from journey import Session, idle_before, main, wait_until


def stand_in_editor(s):
    """A desktop program for TIFF pictures that paints the copy red and saves it in place
    (or, with "skip" in the mode file, leaves it; with "hold", leaves it and keeps it open
    until a file "stop" is in the work folder, a minute at most), and records each copy it
    was handed; answers the record's path and a picture to hand over."""
    from PIL import Image
    record = os.path.join(s.work, "record.txt")
    editor = os.path.join(s.work, "paint-red")
    with open(editor, "w") as f:
        f.write("#!/usr/bin/python3\n"
                "import sys\n"
                "from PIL import Image\n"
                "path = sys.argv[1]\n"
                "mode = open(%r).read()\n"
                "if 'skip' not in mode and 'hold' not in mode:\n"
                "    Image.new('RGB', Image.open(path).size, (255, 0, 0)).save(path, 'TIFF')\n"
                "held = open(path, 'rb')\n"
                "open(%r, 'a').write(path + '\\ndone\\n')\n"
                "if 'hold' in mode:\n"
                "    import os, time\n"
                "    for _ in range(600):\n"
                "        if os.path.exists(%r):\n"
                "            break\n"
                "        time.sleep(0.1)\n" % (os.path.join(s.work, "mode"), record, os.path.join(s.work, "stop")))
    os.chmod(editor, stat.S_IRWXU)
    with open(os.path.join(s.work, "mode"), "w") as f:
        f.write("paint")
    # The menu offers the desktop's programs for TIFF pictures.
    applications = os.path.join(s.env()["XDG_DATA_HOME"], "applications")
    os.makedirs(applications, exist_ok=True)
    with open(os.path.join(applications, "painter.desktop"), "w") as f:
        f.write("[Desktop Entry]\nType=Application\nName=Painter\nMimeType=image/tiff;\nExec=%s %%f\n" % editor)
    photo = os.path.join(s.work, "photo.png")
    Image.new("RGB", (64, 48), (40, 90, 160)).save(photo)
    return record, photo


def journey():
    from PIL import Image
    with Session(accessibility=True) as s:
        record, photo = stand_in_editor(s)
        temporary = s.env()["TMPDIR"]

        app = s.launch(photo)
        win = s.wait_window(r"photo\.png")

        def handed():
            if not os.path.exists(record):
                return None
            lines = open(record).read().splitlines()
            return [line for line in lines if line != "done"] if lines.count("done") >= 1 else None

        s.menu(win, "Image", "Edit with External Editor", "Painter")
        # no doom: the stand-in editor's record is the only sign; a program that ends fails at once
        copies = wait_until(handed, 30, "the editor to change its copy")
        edited = copies[0]
        assert not os.path.realpath(edited).startswith(os.path.realpath(temporary) + os.sep), \
            "the copy lies in the temporary folder: %s" % edited
        assert Image.open(edited).convert("RGB").getpixel((3, 3)) == (255, 0, 0)

        # A second copy the editor leaves as it was handed over.
        with open(os.path.join(s.work, "mode"), "w") as f:
            f.write("skip")
        s.menu(win, "Image", "Edit with External Editor", "Painter")
        # no doom: as above, the stand-in editor's record is the only sign
        copies = wait_until(lambda: handed() if open(record).read().count("done") >= 2 else None, 30,
                            "the editor to leave its second copy")
        untouched = copies[1]
        assert untouched != edited and os.path.exists(untouched)

        # A third the editor leaves as it was but still holds open.
        with open(os.path.join(s.work, "mode"), "w") as f:
            f.write("hold")
        s.menu(win, "Image", "Edit with External Editor", "Painter")
        # no doom: as above, the stand-in editor's record is the only sign
        copies = wait_until(lambda: handed() if open(record).read().count("done") >= 3 else None, 30,
                            "the editor to take its third copy")
        held = copies[2]
        assert held not in (edited, untouched) and os.path.exists(held)

        # An entry whose script's interpreter is not there: the start fails, and says so
        # naming what is missing. An entry given %u: a file URL, encoded, of the copy.
        applications = os.path.join(s.env()["XDG_DATA_HOME"], "applications")
        broken = os.path.join(s.work, "broken-editor")
        with open(broken, "w") as f:
            f.write("#!/no/such/interpreter\n")
        os.chmod(broken, stat.S_IRWXU)
        urls = os.path.join(s.work, "urls.txt")
        linker = os.path.join(s.work, "record-url")
        with open(linker, "w") as f:
            f.write('#!/bin/sh\nprintf "%%s\\n" "$@" > "%s.part" && mv "%s.part" "%s"\n' % (urls, urls, urls))
        os.chmod(linker, stat.S_IRWXU)
        for name, exec_line in (("Broken", broken + " %f"), ("Linker", linker + " %u")):
            with open(os.path.join(applications, name.lower() + ".desktop"), "w") as f:
                f.write("[Desktop Entry]\nType=Application\nName=%s\nMimeType=image/tiff;\nExec=%s\n"
                        % (name, exec_line))
        s.menu(win, "Image", "Edit with External Editor", "Broken")
        # A start that fails unsaid leaves no other sign than the missing notice: once the
        # program is idle without it, it will not come.
        notice = lambda: s.control(None, name=r"(?s).*/no/such/interpreter.*", role="label")  # noqa: E731
        wait_until(notice, 20, "the notice that the editor “Broken” could not be started, naming /no/such/interpreter",
                   doomed=idle_before(s, notice, "the notice that the editor “Broken” could not be started", looks=3))
        s.press(s.wait_control(None, name="^OK$", role="push button"))
        s.menu(win, "Image", "Edit with External Editor", "Linker")
        # no doom: the recorder's file is the only sign
        got = wait_until(lambda: open(urls).read().splitlines() if os.path.exists(urls) else None, 30,
                         "the %u editor to record its argument")
        import re
        from urllib.parse import unquote, urlsplit
        assert len(got) == 1 and re.fullmatch(r"file://(?:[A-Za-z0-9\-._~!$&'()*+,;=:@/]|%[0-9A-Fa-f]{2})+", got[0]), \
            "the %%u editor got no well-formed file URL: %r" % got
        linked = unquote(urlsplit(got[0]).path)
        assert " " in linked and os.path.exists(linked), "the URL %r does not name the copy (%r)" % (got[0], linked)
        assert Image.open(linked).convert("RGB").getpixel((3, 3)) == (40, 90, 160), "the URL names another picture"

        s.key(win, "ctrl+q")

        def ended():
            if app.poll() is None:
                return None
            app.end_judged = True
            return "the program ended (status %d) without asking about the edited copy" % app.returncode

        question = wait_until(lambda: s.control(name=r"(?s).*handed to another program.*was changed there.*", role="label"),
                              30, "the question about the edited copy", doomed=ended)
        print("asked: %r" % question.get_name())
        s.press(s.wait_control(name="^Keep$", role="push button"))
        assert s.wait_exit(app, 60) == 0, "the program did not end cleanly after Keep"
        assert os.path.exists(edited), "the edited copy went with the program"
        assert Image.open(edited).convert("RGB").getpixel((3, 3)) == (255, 0, 0), "the edited copy changed"
        assert not os.path.exists(untouched), "the copy left as handed over outlived the Quit"
        assert os.path.exists(held), "the unchanged copy the editor still holds open went with the Quit"
        open(os.path.join(s.work, "stop"), "w").close()


if __name__ == "__main__":
    main(journey)
