"""The capture window without a camera (the machines that run the journeys have no
video device): File > Import > Video Grab… opens "Video Grab", which says that no camera
is connected in place of the live picture and offers no capture: Take Photo, the mode
control and the options are disabled and the camera choice holds nothing. Closing the
window and choosing the command again shows it the same way; quitting with it open ends
the program with status 0."""

import os

from journey import Session, is_enabled, is_showing, main, wait_until

NOTICE = r"No camera is connected\. Connect a video device to take photos or movies\."


def check_no_capture(s, grab):
    notice = s.wait_control(grab, name=NOTICE, role="label")
    assert is_showing(notice)
    take = s.wait_control(grab, name="Take Photo", role="push button")
    wait_until(lambda: not is_enabled(take), 10, "Take Photo disabled without a camera")
    for name in ("Photo", "Video", "Options"):
        control = s.wait_control(grab, name=name)
        assert not is_enabled(control), "%s is enabled without a camera" % name
    camera = s.wait_control(grab, name="Camera", role="combo box")
    assert not is_enabled(camera), "the camera choice is enabled with no camera to choose"
    assert not any(is_showing(c) for c in s.controls(grab, name="Live Picture")), "a live picture without a camera"


def journey():
    from PIL import Image
    with Session(accessibility=True) as s:
        picture = os.path.join(s.work, "picture.png")
        Image.new("RGB", (40, 30), (20, 120, 220)).save(picture)
        app = s.launch(picture)
        win = s.wait_window(r"^picture\.png")

        s.menu(win, "File", "Import", "Video Grab…")
        grab = s.wait_window("^Video Grab$")
        check_no_capture(s, grab)

        s.activate(grab)
        s.key_until(grab, "alt+F4", lambda: not s.windows("^Video Grab$"), "Video Grab closed by the close key")
        s.menu(win, "File", "Import", "Video Grab…")
        grab = s.wait_window("^Video Grab$")
        check_no_capture(s, grab)

        s.key(win, "ctrl+q")
        assert s.wait_exit(app, timeout=60) == 0


if __name__ == "__main__":
    main(journey)
