"""A MrSID picture with no MrSID decoder installed (Debian ships GDAL without its MrSID
driver): File > Open of a .sid file, by keys, shows the plug-in notice naming the file
and the missing driver, with no download button while no download address is set; its
OK leaves no document and no second question about the file (a picture opened next
opens). The same file converted on
the command line ends with a failing status and the message, and writes nothing."""

import os
import subprocess

from journey import Session, fill_folder_panel, main, text, wait_until

NOTICE = "^mrSID Plug-in Required$"


def journey():
    with Session(accessibility=True) as s:
        sid = os.path.join(s.work, "aerial.sid")
        with open(sid, "wb") as f:
            f.write(b"msid" + bytes(range(1, 61)))

        # The command line: no window, a failing status, the reason on standard error.
        out = os.path.join(s.work, "aerial.png")
        convert = subprocess.run([s.program, "-convert", sid, "-to", out, "-format", "PNG"], env=s.env(), cwd=s.work,
                                 capture_output=True, timeout=120)
        assert convert.returncode != 0, "the conversion of a MrSID file without its decoder succeeded"
        err = convert.stderr + convert.stdout
        assert b"MrSID driver" in err and b"aerial.sid" in err, err.decode(errors="replace")
        assert not os.path.exists(out), "the failed conversion left a file"

        app = s.launch()
        win = s.wait_window("^Ordalith$")
        s.activate(win)
        s.key(win, "ctrl+o")
        opener = s.wait_window("^Open$")
        fill_folder_panel(s, opener, "^Open$", sid)

        notice = s.wait_window(NOTICE, timeout=60)
        label = s.wait_control(name=r".*aerial\.sid.*mrSID format.*", role="label")
        assert s.controls(name=".*GDAL's MrSID driver.*", role="label"), "the notice does not name the driver"
        assert not s.controls(name="^Go to Download Page$", role="push button"), \
            "a download button with no download address set"
        s.press(s.wait_control(name="^OK$", role="push button"))
        s.wait_no_window(NOTICE)
        wait_until(lambda: not s.controls(name=r".*aerial\.sid.*mrSID format.*", role="label"), 30,
                   "the notice to close (%s)" % text(label))

        # Nothing else follows for the file: no document, no unknown-format question; a
        # picture opened next opens in its window, so the refused open had ended.
        from PIL import Image
        after = os.path.join(s.work, "after.png")
        Image.new("RGB", (32, 24), (200, 40, 40)).save(after)
        s.launch(after)
        s.wait_window(r"^after\.png")
        assert not s.windows(r"^aerial\.sid"), "a document window for the refused file"
        assert not s.windows("^Unknown File Format$"), "the file was taken for one of unknown format"
        assert not s.controls(name=".*couldn.t be opened.*", role="label"), "a second report of the file"
        assert app.poll() is None, "the program ended (status %s)" % app.returncode


main(journey)
