"""The file managers' commands through ordalith-action on the session bus: quick-convert
of 300 camera JPEGs (destination 0, JPEG) answers once all of them lie in the folder's
"Converted Files", each opened by Pillow at its size with its yellow corner; with a batch
file (an inversion) the answer comes after the job, all files inverted, and a second
call meanwhile answers -1713; converting two of them again meets no file-exists question:
the answer is -48 naming them, their outputs' bytes unchanged; a batch file that cannot be read is answered at once with
its reason (no alert, nothing converted). rename answers only when its dialog has
ended (cancelled: nothing renamed)."""
import os
import subprocess

from PIL import Image

import photos
from journey import Session, full_size, keyed_batch, main, require_tools, wait_until

NAME = "com.quenbright.ordalith9"


def action_argv(s, *arguments):
    return [os.path.join(os.path.dirname(s.program), "ordalith-action"), *arguments]


def action(s, *arguments, timeout=1800):
    return subprocess.run(action_argv(s, *arguments), env=s.env(), capture_output=True, text=True, timeout=timeout)


def corner_and_middle(path):
    """The file's size, and the mean colour of the yellow top-left corner and of the
    picture's middle. The whole file is decoded, at an eighth of its size (libjpeg's
    reduced decode): the means are of large flat regions, and a full decode of every
    camera-size output took the journey more processor time than the program's run."""
    with Image.open(path) as im:
        size = im.size
        im.draft("RGB", (size[0] // 8, size[1] // 8))
        rgb = im.convert("RGB")
        w, h = rgb.size
        corner = rgb.crop((w // 16, h // 16, w // 8, h // 8)).resize((1, 1), Image.Resampling.BOX).getpixel((0, 0))
        middle = rgb.crop((w // 2, h // 2 - 1, w // 2 + 2, h // 2 + 1)).resize((1, 1), Image.Resampling.BOX).getpixel((0, 0))
        return size, corner, middle


def near(a, b, tolerance=24):
    return all(abs(x - y) <= tolerance for x, y in zip(a, b))


def journey():
    require_tools("gdbus")
    count = 300 if full_size() else 12
    size = (4000, 3000) if full_size() else (320, 240)
    with Session(accessibility=True) as s:
        pictures = os.path.join(s.home, "Pictures")
        plain = os.path.join(pictures, "camera")
        names = photos.camera_folder(plain, count, size, distinct=4)
        batched = os.path.join(pictures, "batched")
        batch_names = photos.camera_folder(batched, count // 3, size, distinct=4)
        broken_folder = os.path.join(pictures, "broken batch")
        broken_names = photos.camera_folder(broken_folder, 3, (320, 240), distinct=3)
        inverting = os.path.join(s.dir, "invert.odbatch")
        with open(inverting, "wb") as f:
            f.write(keyed_batch([dict(action=5, active=True, name="Invert", controller="ODInvertBatchController")]))
        broken = os.path.join(s.dir, "broken.odbatch")
        with open(broken, "wb") as f:
            f.write(b"bplist00 not a batch at all")
        # Quick convert into the folder's "Converted Files", as JPEG.
        s._keep_preference("ODConvertAndModifyQuickConvertDestination", 0)
        s._keep_preference("ODConvertAndModifyQuickConvertFolderName", "")
        s._keep_preference("ODConvertAndModifyDestinationFormat", 11)
        app = s.launch()
        s.run(["gdbus", "wait", "--session", "--timeout", "60", NAME], timeout=90)

        # The plain conversion of every photo: the answer follows the last file.
        r = action(s, "quick-convert", "--in-folder", plain, *[os.path.join(plain, n) for n in names])
        out = os.path.join(plain, "Converted Files")
        written = sorted(os.listdir(out)) if os.path.isdir(out) else []
        assert r.returncode == 0, r.stderr
        assert len(written) == count, "%d of %d converted when the answer came" % (len(written), count)
        _, source_corner, source_middle = corner_and_middle(os.path.join(plain, names[0]))
        for name in written:
            got, corner, middle = corner_and_middle(os.path.join(out, name))
            assert got == size, "%s is %s" % (name, got)
            assert near(corner, (240, 230, 30)) and near(middle, source_middle), "%s: %s %s" % (name, corner, middle)

        # Again over outputs that exist: with the preferences' policy left to a question a
        # script is answered, never asked; the outputs stay as they were.
        stems = [os.path.splitext(n)[0] for n in names[:2]]
        kept = {}
        for name in written:
            if os.path.splitext(name)[0] in stems:
                with open(os.path.join(out, name), "rb") as f:
                    kept[name] = f.read()
        assert len(kept) == 2, "the outputs of %s among %s" % (stems, written)
        windows_before = set(s.app_windows())
        again = subprocess.Popen(action_argv(s, "quick-convert", "--in-folder", plain,
                                             *[os.path.join(plain, n) for n in names[:2]]),
                                 env=s.env(), stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        # A question would wait for a click that never comes: it fails the journey at once.
        wait_until(lambda: again.poll() is not None or set(s.app_windows()) - windows_before or None, 120,
                   "the answer to the second conversion")
        assert not set(s.app_windows()) - windows_before, "a question or an alert came"
        _, again_errors = again.communicate(timeout=30)
        assert again.returncode == 1 and "-48" in again_errors and stems[0] in again_errors, again_errors
        for name, data in kept.items():
            with open(os.path.join(out, name), "rb") as f:
                assert f.read() == data, "%s was written over" % name
        assert sorted(os.listdir(out)) == written, "outputs beside the existing ones"
        assert set(s.app_windows()) <= windows_before, "a question or an alert came"

        # With the batch file the answer waits for the job; a second call meanwhile is refused.
        first = subprocess.Popen(action_argv(s, "quick-convert", "--in-folder", batched, "--batch", inverting,
                                             *[os.path.join(batched, n) for n in batch_names]),
                                 env=s.env(), stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        batched_out = os.path.join(batched, "Converted Files")
        wait_until(lambda: os.path.isdir(batched_out) or None, 120, "the batch job started")
        second = action(s, "quick-convert", "--in-folder", batched, "--batch", inverting,
                        os.path.join(batched, batch_names[0]))
        first_running = first.poll() is None
        _, first_errors = first.communicate(timeout=1800)
        done = sorted(os.listdir(batched_out))
        assert first.returncode == 0, first_errors
        assert len(done) == len(batch_names), "%d of %d when the answer came" % (len(done), len(batch_names))
        assert not first_running or (second.returncode == 1 and "-1713" in second.stderr and
                                     "Task is already in progress" in second.stderr), second.stderr
        for name in done:
            _, corner, _ = corner_and_middle(os.path.join(batched_out, name))
            assert near(corner, (15, 25, 225)), "%s not inverted: %s" % (name, corner)

        # A batch file that cannot be read: the call is answered at once with the reason,
        # no alert waits for a click, and nothing is converted without the batch asked for.
        windows_before = set(s.app_windows())
        refused = action(s, "quick-convert", "--in-folder", broken_folder, "--batch", broken,
                         *[os.path.join(broken_folder, n) for n in broken_names], timeout=60)
        assert refused.returncode == 1 and "-50" in refused.stderr and "broken.odbatch" in refused.stderr, \
            refused.stderr
        broken_out = os.path.join(broken_folder, "Converted Files")
        assert not (os.path.isdir(broken_out) and os.listdir(broken_out)), os.listdir(broken_out)
        assert set(s.app_windows()) <= windows_before, "an alert came with the refusal"

        # Rename answers when its dialog has ended: cancelled, nothing renamed, and the
        # answer says so.
        before = sorted(os.listdir(broken_folder))
        renaming = subprocess.Popen(action_argv(s, "rename", *[os.path.join(broken_folder, n) for n in broken_names]),
                                    env=s.env(), stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        dialog = s.wait_window("^Rename$", timeout=60)
        cancel = s.wait_control(dialog, name="^Cancel$", role="push button")
        assert renaming.poll() is None, "rename answered while its dialog was open"
        s.press(cancel)
        _, rename_errors = renaming.communicate(timeout=120)
        # Cancelled, the call answers the cancel, never success for nothing renamed.
        assert renaming.returncode != 0 and "-128" in rename_errors, (renaming.returncode, rename_errors)
        assert sorted(os.listdir(broken_folder)) == before

        assert app.poll() is None, "the program ended during the journey"


if __name__ == "__main__":
    main(journey)
