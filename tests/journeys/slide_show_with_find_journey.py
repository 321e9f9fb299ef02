"""File > Slide Show with Find…: the search below a folder for names containing "beach"
finds the two beach photos among others (one in a subfolder), and the slide show that
follows shows them, the first one first, and ends after the second; a second search for a name nothing has offers
Search Again, and Stop ends it without a show."""

import os

from PIL import Image

from journey import Session, full_size, main, type_into, wait_until, window_gone


def journey():
    count = 200 if full_size() else 20
    with Session(accessibility=True) as s:
        folder = os.path.join(s.home, "Pictures", "trip")
        os.makedirs(os.path.join(folder, "day2"))
        for i in range(count):
            Image.new("RGB", (320, 240), (40, 60 + i % 150, 90)).save(os.path.join(folder, "city_%04d.jpg" % i))
        Image.new("RGB", (640, 480), (230, 40, 40)).save(os.path.join(folder, "Beach_a.jpg"))
        Image.new("RGB", (640, 480), (40, 40, 230)).save(os.path.join(folder, "day2", "beach_b.jpg"))
        opened = os.path.join(folder, "city_0000.jpg")
        s.launch(opened, "-ODSlideShowEnhanceWithVelcronDontShow", "YES", "-ODSlideShowSlideDuration", "600",
                 "-ODSlideShowTransitionSpeed", "5")
        window = s.wait_window("^city_0000.jpg")

        def search(name):
            s.menu(window, "File", "Slide Show with Find\u2026")
            dialog = s.wait_window("^Slide Show with Find$", 30)
            type_into(s, dialog, s.wait_control(dialog, name="Search in", role="text"), folder)
            type_into(s, dialog, s.wait_control(dialog, name="Name contains", role="text"), name)
            s.press(s.wait_control(dialog, name="Start Slide Show", role="push button"))
            s.wait_no_window("^Slide Show with Find$")

        shot = os.path.join(s.dir, "screen.png")

        def showing(colour):
            with Image.open(s.screenshot(shot)) as im:
                pixel = im.convert("RGB").getpixel((s.width // 2, s.height // 2))
            return all(abs(a - b) <= 8 for a, b in zip(pixel, colour))

        search("beach")
        show = s.wait_window("^Slide Show$", 60)
        wait_until(lambda: showing((230, 40, 40)), 60, "the first beach photo", interval=0.2,
                   doomed=window_gone(s, "^Slide Show$", "the show's window"))
        s.key(show, "Right")
        wait_until(lambda: showing((40, 40, 230)), 60, "the second beach photo", interval=0.2,
                   doomed=window_gone(s, "^Slide Show$", "the show's window"))
        # Only the two were found: the next step ends the show, which does not repeat.
        s.key(show, "Right")
        s.wait_no_window("^Slide Show$")

        search("nothing-has-this-name")
        s.wait_control(name="Search Again", role="push button", timeout=60)
        s.press(s.wait_control(name="Stop", role="push button"))
        s.wait_no_window("^Searching$")
        assert not s.windows("^Slide Show$"), "a show started after Stop"


if __name__ == "__main__":
    main(journey)
