"""Work on the files of a running slide show with its keys: "3" rates the photo on screen
(ExifTool reads the rating), Delete moves it to the freedesktop Trash (the file and its
.trashinfo) and the show goes on with the next photo, Ctrl+1 moves the next one into the
first move folder (ls), and E renames the photo on screen through the rename dialog (the
new name on disk, the file list palette shows it). Then File > Export Slide Show to
Movie… writes a movie of the folder that ffprobe reads as Motion JPEG at 640 x 480."""

import os
import subprocess

from PIL import Image

import photos
from journey import Session, full_size, main, require_tools, wait_until, window_gone


def colour_of(i):
    return (30 + (i * 53) % 200, 40 + (i * 97) % 180, 50 + (i * 29) % 190)


def journey():
    require_tools("exiftool", "ffprobe")
    # The keys act on the photo on screen and the movie's frame size is the export's own:
    # neither depends on the folder's length, so a short folder stands for a shoot.
    count, size = 12, (1600, 1200) if full_size() else (640, 480)
    with Session(accessibility=True) as s:
        folder = os.path.join(s.home, "Pictures", "shoot")
        keep = os.path.join(s.home, "Pictures", "keep")
        os.makedirs(folder)
        os.makedirs(keep)
        names = ["IMG_%04d.jpg" % i for i in range(count)]
        for i, name in enumerate(names):
            Image.new("RGB", size, colour_of(i)).save(os.path.join(folder, name), quality=85)

        # The first move folder, stored in the preferences file as the preferences keep it.
        photos.store_move_folders(s, folder, "^shoot$", {0: keep})

        app = s.launch("-slideshow", folder, "-ODSlideShowEnhanceWithVelcronDontShow", "YES",
                       "-ODSlideShowSlideDuration", "600", "-ODSlideShowTransitionSpeed", "5")
        show = s.wait_window("^Slide Show$")
        shot = os.path.join(s.dir, "screen.png")

        def showing(i):
            with Image.open(s.screenshot(shot)) as im:
                pixel = im.convert("RGB").getpixel((s.width // 2, s.height // 2))
            return all(abs(a - b) <= 8 for a, b in zip(pixel, colour_of(i)))

        def wait_shows(i, what):
            wait_until(lambda: showing(i), 60, what, interval=0.2,
                       doomed=window_gone(s, "^Slide Show$", "the show's window"))

        wait_shows(0, "the first photo")
        first = os.path.join(folder, names[0])

        def rating(path):
            out = subprocess.run(["exiftool", "-s3", "-Rating", path], capture_output=True, text=True).stdout
            return out.strip()

        s.key(show, "3")
        wait_until(lambda: rating(first) == "3", 60, "the rating 3 in the first photo")

        trash = os.path.join(s.home, ".local", "share", "Trash")
        s.key(show, "Delete")
        wait_until(lambda: os.path.exists(os.path.join(trash, "files", names[0])), 60, "the photo in the Trash")
        assert os.path.exists(os.path.join(trash, "info", names[0] + ".trashinfo")), "no .trashinfo"
        assert not os.path.exists(first), "the trashed photo is still in its folder"
        wait_shows(1, "the next photo after the trash")

        s.key(show, "ctrl+1")
        wait_until(lambda: os.listdir(keep) == [names[1]], 60, "the photo in the move folder")
        wait_shows(2, "the next photo after the move")

        s.key(show, "e")
        dialog = s.wait_window("^Rename$", 30)
        s.key(dialog, "ctrl+a")
        s.type(dialog, "renamed.jpg")
        s.key(dialog, "Return")
        renamed = os.path.join(folder, "renamed.jpg")
        wait_until(lambda: os.path.exists(renamed), 30, "the renamed photo")
        assert not os.path.exists(os.path.join(folder, names[2])), "the old name is still there"
        s.activate(show)
        s.key(show, "Tab")
        s.wait_control(name="renamed.jpg", timeout=30)
        s.activate(show)
        s.key(show, "Escape")
        s.wait_no_window("^Slide Show$")
        # The show the command line asked for was the whole run: the program ends with it.
        assert s.wait_exit(app, 60) == 0

        # The export of the folder to a movie from an image window's File menu.
        app = s.launch(renamed)
        window = s.wait_window("^renamed.jpg")
        s.menu(window, "File", "Export Slide Show to Movie\u2026")
        panel = s.wait_window("Select a Folder", 30)
        photos_left = sorted(os.listdir(folder))
        from journey import fill_folder_panel
        fill_folder_panel(s, panel, "Select a Folder", folder)
        movie = os.path.join(s.work, "show.mov")
        save = s.wait_window("Save", 30)
        s.key(save, "ctrl+a")
        s.type(save, movie)
        s.key(save, "Return")
        wait_until(lambda: os.path.exists(movie) and os.path.getsize(movie) > 0, 120,
                   "the movie")
        out = subprocess.run(["ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                              "stream=codec_name,width,height", "-of", "csv=p=0", movie],
                             check=True, capture_output=True, text=True).stdout.strip()
        assert out == "mjpeg,640,480", out
        assert len(photos_left) == count - 2


if __name__ == "__main__":
    main(journey)
