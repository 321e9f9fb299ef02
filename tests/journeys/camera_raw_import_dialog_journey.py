"""Opening a camera raw file asks for its development first. The dialog shows the raw
file's full size under its preview; "Half Size" ticked and OK opens the picture at half
the camera's size. The next file's dialog shows the setting as left (written at once),
"Reset" clears it, "Don't Show This Dialog Again" and OK open the picture at full size,
and a third file opens without the question, at full size too."""

import os

from convert_develop_raw_journey import bayer_dng
from photos import quit_program
from journey import Session, full_size, is_checked, main, save_as, wait_until

DIALOG = "^Camera Raw Import$"


def journey():
    from PIL import Image

    width, height = (1200, 800) if full_size() else (128, 96)
    with Session(accessibility=True) as s:
        files = []
        for i in range(3):
            path = os.path.join(s.work, "cam%d.dng" % i)
            # The outside decoder takes this DNG by its camera name.
            bayer_dng(path, width, height, "FC300X")
            files.append(path)

        def opened(index, answer):
            """Opens a file, lets answer play the dialog (None: no dialog may come) and
            answers the size of the picture saved as PNG."""
            app = s.launch(files[index], "-ODImportPhotoRawToolboxKind", "2")
            name = r"^cam%d\.dng" % index
            if answer:
                dialog = s.wait_window(DIALOG)
                # The full size shown once the preview is developed.
                s.wait_control(dialog, name="^%d × %d$" % (width, height), role="label", timeout=60)
                answer(dialog)
                s.press(s.wait_control(dialog, name="^OK$", role="push button"))
                s.wait_no_window(DIALOG)
            win = s.wait_window(name)
            assert not s.windows(DIALOG), "the raw file was asked about"
            saved = save_as(s, win, "cam%d.png" % index)
            # Quit, so that the next program starts from the preferences this one kept.
            quit_program(s, win, app)
            with Image.open(saved) as im:
                return im.size

        def half_size(dialog):
            box = s.wait_control(dialog, name="^Half Size$", role="check box")
            assert not is_checked(box)
            s.press(box)
            wait_until(lambda: is_checked(box), 30, "Half Size ticked")

        assert opened(0, half_size) == (width // 2, height // 2)

        def reset_and_stop_asking(dialog):
            box = s.wait_control(dialog, name="^Half Size$", role="check box")
            wait_until(lambda: is_checked(box), 30, "Half Size kept from the last file")
            s.press(s.wait_control(dialog, name="^Reset$", role="push button"))
            wait_until(lambda: not is_checked(box), 30, "Half Size cleared by Reset")
            again = s.wait_control(dialog, name="^Don't Show This Dialog Again$", role="check box")
            s.press(again)
            wait_until(lambda: is_checked(again), 30, "the dialog switched off")

        assert opened(1, reset_and_stop_asking) == (width, height)
        assert opened(2, None) == (width, height)


if __name__ == "__main__":
    main(journey)
