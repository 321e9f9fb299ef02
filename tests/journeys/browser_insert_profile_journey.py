"""Image > Insert Profile… over a selection of a sound JPEG and TIFF beside files it cannot
take a profile into (a PNG, a text named .jpg, an empty file, a named pipe and a link that
leads nowhere, and a read-only JPEG) from the real browser: the JPEG and the TIFF carry the
profile (Pillow reads it back byte for byte), the others are left as they were (md5, the
pipe and the link still what they were), and one notice names each of them with its
reason; no alert for each. The read-only JPEG is mode 0444; a journey run as root (whom a
mode does not stop) makes it a read-only bind mount of its own, so that the program truly
cannot write it, or leaves it out when it cannot mount."""

import hashlib
import os
import stat
import subprocess

from PIL import Image, ImageCms

from journey import Session, fill_folder_panel, main, wait_until
import photos

LEFT = {
    "flat.png": "JPEG and TIFF files only",
    "letter.jpg": "letter.jpg",
    "empty.jpg": "is empty",
    "pipe.jpg": "(a pipe)",
    "dangling.jpg": "link whose target is missing",
}
PROFILE_PANEL = "^Choose a Profile$"


def md5(path):
    with open(path, "rb") as f:
        return hashlib.md5(f.read()).hexdigest()


def make_folder(folder):
    os.makedirs(folder)
    photos.marked_picture(320, 480, 1).save(os.path.join(folder, "photo.jpg"), quality=90)
    Image.new("RGB", (64, 48), (20, 120, 200)).save(os.path.join(folder, "plain.tif"), compression=None)
    Image.new("RGB", (64, 48), (200, 120, 20)).save(os.path.join(folder, "flat.png"))
    with open(os.path.join(folder, "letter.jpg"), "w") as f:
        f.write("Dear reader,\n" * 200)
    open(os.path.join(folder, "empty.jpg"), "w").close()
    os.mkfifo(os.path.join(folder, "pipe.jpg"))
    os.symlink(os.path.join(folder, "gone.jpg"), os.path.join(folder, "dangling.jpg"))


def lock(folder):
    """locked.jpg made mode 0444 and, for root, a read-only bind mount of itself: its row
    of what is left with the reason the program gives, or None (printed why) when root
    cannot mount here. Answers (name, reason, mounted)."""
    locked = os.path.join(folder, "locked.jpg")
    Image.new("RGB", (64, 48), (90, 160, 60)).save(locked, quality=90)
    os.chmod(locked, 0o444)
    if os.geteuid() != 0:
        return "locked.jpg", "locked.jpg is read-only", False
    if (subprocess.run(["mount", "--bind", locked, locked]).returncode != 0 or
            subprocess.run(["mount", "-o", "remount,ro,bind", locked]).returncode != 0):
        subprocess.run(["umount", "-l", locked], stderr=subprocess.DEVNULL)
        os.remove(locked)
        print("locked.jpg left out: run as root, which a mode does not stop, and a read-only bind mount cannot "
              "be made here")
        return None
    return "locked.jpg", "locked.jpg is on a read-only volume", True


def journey():
    with Session(accessibility=True) as s:
        folder = os.path.join(s.work, "profiles")
        make_folder(folder)
        left = dict(LEFT)
        locked = lock(folder)
        if locked:
            left[locked[0]] = locked[1]
        try:
            insert_profile(s, folder, left)
        finally:
            if locked and locked[2]:
                subprocess.run(["umount", "-l", os.path.join(folder, locked[0])])


def insert_profile(s, folder, left):
    """The command over the folder: left, the files it must leave as they were with their
    reasons."""
    icc = os.path.join(s.work, "srgb.icc")
    profile = ImageCms.ImageCmsProfile(ImageCms.createProfile("sRGB")).tobytes()
    with open(icc, "wb") as f:
        f.write(profile)
    regular = [n for n in left if os.path.isfile(os.path.join(folder, n)) and not os.path.islink(os.path.join(folder, n))]
    before = {name: md5(os.path.join(folder, name)) for name in regular}
    app = s.launch("-browser", folder)
    browser = s.wait_window("^profiles$")
    photos.select_all_for(s, browser, "Image", "Insert Profile…")
    s.menu(browser, "Image", "Insert Profile…")
    panel = wait_until(lambda: s.windows(PROFILE_PANEL), 60, "the profile panel", interval=0.3,
                       doomed=lambda: "the program ended" if app.poll() is not None else None)[0]
    fill_folder_panel(s, panel, PROFILE_PANEL, icc)

    def gone():
        """Why the notice can no longer be right: a file left out changed, an entry that
        is no file changed its kind, or the program ended."""
        for name in regular:
            if md5(os.path.join(folder, name)) != before[name]:
                return "%s was rewritten" % name
        if not stat.S_ISFIFO(os.lstat(os.path.join(folder, "pipe.jpg")).st_mode):
            return "the pipe is no pipe any more"
        if not os.path.islink(os.path.join(folder, "dangling.jpg")):
            return "the link is no link any more"
        return "the program ended" if app.poll() is not None else None

    text = photos.one_notice_of_files_left(s, 90, gone)
    for name, reason in left.items():
        assert name in text, "%s is not named in: %s" % (name, text)
        assert reason in text, "%s: its reason %r is not in: %s" % (name, reason, text)
    for name in ("photo.jpg", "plain.tif"):
        assert name not in text, text
    shown = [w for w in s.app_windows() if "DIALOG" in s.window_type(w)]
    assert len(shown) == 1, "dialogs: %s" % [s.title(w) for w in shown]
    notice = shown[0]
    # The notice comes at the run's end: both pictures carry the profile by then.
    for name in ("photo.jpg", "plain.tif"):
        with Image.open(os.path.join(folder, name)) as im:
            assert im.info.get("icc_profile") == profile, "%s carries no profile" % name
    assert gone() is None, gone()
    s.key(notice, "Return")
    wait_until(lambda: notice not in s.app_windows(), 20, "the notice closed", doomed=gone)
    photos.quit_program(s, browser, app)


if __name__ == "__main__":
    main(journey)
