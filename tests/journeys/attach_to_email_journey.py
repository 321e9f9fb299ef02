"""Image > Attach to E-Mail… hands a camera JPEG to the desktop's mail program: a stand-in
xdg-email on PATH records its arguments (subject and text as typed, a subject of
"$(touch x)" passed on literally, one --attach per picture, no recipient: the To: field
starts empty) and returns at once, reading what it was given two seconds later, as a mail
program started in the background does: a JPEG that identify reads as 1280 x 853, in a
folder of its own under the cache's "Mail Attachments". With "None (Keep on the Desktop)"
the copy collects in "Pictures for E-Mail" on the desktop and no mail program starts."""

import os
import stat
import subprocess

from journey import Session, full_size, main, require_tools, text, type_into, wait_until


FAKE = """#!/bin/sh
# Records each argument on a line of its own and returns; two seconds later, in the
# background, keeps a copy of every attachment (or notes the one it could not read).
printf '%%s\\n' "$@" > '%(record)s.part'
mv '%(record)s.part' '%(record)s'
(
  sleep 2
  mkdir -p '%(kept)s'
  while [ $# -gt 0 ]; do
    if [ "$1" = "--attach" ]; then cp "$2" '%(kept)s/' || echo "$2" >> '%(kept)s.missing'; shift; fi
    shift
  done
  touch '%(kept)s.done'
) >/dev/null 2>&1 &
"""


def size(path):
    return subprocess.run(["identify", "-format", "%wx%h", path], capture_output=True, text=True,
                          check=True).stdout.strip()


def send(s, win, subject=None, body=None, keep_on_desktop=False):
    s.activate(win)
    s.menu(win, "Image", "Attach to E-Mail…")
    dialog = s.wait_window("^Send by E-mail$")
    # The fields in their order: recipient, subject, message. No recipient is made up.
    recipient = text(s.wait_control(dialog, role="text", index=0))
    assert recipient == "", "the To: field starts with %r" % recipient
    if subject is not None:
        type_into(s, dialog, s.wait_control(dialog, role="text", index=1), subject)
    if body is not None:
        type_into(s, dialog, s.wait_control(dialog, role="text", index=2), body)
    if keep_on_desktop:
        s.choose_typed(s.wait_control(dialog, name="^The Desktop.s Mail Program$", role="combo box"), "None",
                       r"None \(Keep on the Desktop\)")
        s.wait_control(dialog, name=r"^None \(Keep on the Desktop\)$", role="combo box")
    s.press(s.wait_control(dialog, name="OK", role="push button"))
    s.wait_no_window("^Send by E-mail$")


def journey():
    require_tools("identify", "exiftool")
    width, height = (6000, 4000) if full_size() else (1500, 1000)
    with Session(accessibility=True) as s:
        from PIL import Image
        picture = os.path.join(s.work, "camera.jpg")
        Image.new("RGB", (width, height), (40, 120, 200)).save(picture, quality=90)
        subprocess.run(["exiftool", "-q", "-overwrite_original", "-Make=Journey Camera", picture], check=True)

        bin_folder = os.path.join(s.work, "bin")
        os.makedirs(bin_folder)
        record = os.path.join(s.work, "arguments.txt")
        kept = os.path.join(s.work, "kept")
        fake = os.path.join(bin_folder, "xdg-email")
        with open(fake, "w") as f:
            f.write(FAKE % {"record": record, "kept": kept})
        os.chmod(fake, os.stat(fake).st_mode | stat.S_IXUSR)
        os.environ["PATH"] = bin_folder + os.pathsep + os.environ.get("PATH", "")
        desktop = os.path.join(s.home, "Desktop")
        os.makedirs(desktop)

        s.launch(picture)
        win = s.wait_window(r"^camera\.jpg")
        send(s, win, subject="$(touch x)", body="Two words")
        wait_until(lambda: os.path.exists(record), 120, "the mail program's arguments")
        with open(record) as f:
            arguments = f.read().splitlines()
        attached = [arguments[i + 1] for i, a in enumerate(arguments) if a == "--attach"]
        assert arguments[:4] == ["--subject", "$(touch x)", "--body", "Two words"], arguments
        assert len(attached) == 1 and os.path.basename(attached[0]) == "camera.jpg", arguments
        assert len(arguments) == 6, arguments  # no recipient
        wait_until(lambda: os.path.exists(kept + ".done"), 60, "the mail program to read its attachments")
        assert not os.path.exists(kept + ".missing"), open(kept + ".missing").read()
        copy = os.path.join(kept, "camera.jpg")
        assert size(copy) == "1280x853", size(copy)
        folder = os.path.dirname(attached[0])
        assert os.path.basename(os.path.dirname(folder)) == "Mail Attachments", attached[0]
        assert os.path.realpath(folder).startswith(os.path.realpath(os.path.join(s.home, ".cache")) + os.sep), folder
        # Passed on as text: no shell ran the subject.
        for folder in (s.work, s.home, os.path.join(s.dir, "tmp")):
            assert not os.path.exists(os.path.join(folder, "x")), folder
        assert os.path.exists(attached[0]), "the attachment went after the mail program read it"

        os.remove(record)
        send(s, win, keep_on_desktop=True)
        collected = os.path.join(desktop, "Pictures for E-Mail", "camera.jpg")
        wait_until(lambda: os.path.exists(collected) and
                   subprocess.run(["identify", collected], capture_output=True).returncode == 0, 120,
                   "the copy in the desktop folder")
        assert size(collected) == "1280x853", size(collected)
        assert not os.path.exists(record), "a mail program started for the desktop folder"


if __name__ == "__main__":
    main(journey)
