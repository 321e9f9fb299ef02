"""Save As with ".c" typed writes GIMP's C-source struct, and the file opens again. A
picture with a marked corner, saved as "picture.c", is compiled by the C compiler into a
program that prints its struct as a PPM, which equals the picture; File > Open of the
saved file shows a window that Save As "back.png" turns into the same picture again."""

import os
import subprocess

from journey import Session, full_size, main, open_through_file_menu, require_tools, save_as

PRINTER = r"""
#include <stdio.h>
#include "picture.c"
int main(void) {
  printf("P6\n%u %u\n255\n", gimp_image.width, gimp_image.height);
  for (unsigned i = 0; i < gimp_image.width * gimp_image.height; ++i)
    fwrite(gimp_image.pixel_data + i * gimp_image.bytes_per_pixel, 1, 3, stdout);
  return 0;
}
"""


def journey():
    require_tools("cc")
    from PIL import Image
    with Session(accessibility=True) as s:
        source = os.path.join(s.work, "source.png")
        w, h = (640, 480) if full_size() else (64, 48)
        picture = Image.new("RGB", (w, h), (30, 140, 200))
        picture.paste((255, 0, 60), (0, 0, w // 8, h // 8))  # the marked corner
        picture.save(source)
        s.launch(source)
        win = s.wait_window("source.png")
        written = save_as(s, win, "picture.c")
        with open(written, "rb") as f:
            assert b"} gimp_image = {" in f.read(2000), "no GIMP struct in %s" % written

        printer = os.path.join(s.work, "printer.c")
        with open(printer, "w") as f:
            f.write(PRINTER)
        program = os.path.join(s.work, "printer")
        subprocess.run(["cc", "-o", program, printer], cwd=s.work, check=True, timeout=300)
        ppm = os.path.join(s.work, "printed.ppm")
        with open(ppm, "wb") as out:
            subprocess.run([program], stdout=out, check=True, timeout=120)
        with Image.open(ppm) as printed:
            assert printed.convert("RGB").tobytes() == picture.tobytes(), "the compiled struct differs"

        reopened = open_through_file_menu(s, win, written, r"^picture\.c")
        back = save_as(s, reopened, "back.png")
        with Image.open(back) as again:
            assert again.convert("RGB").tobytes() == picture.tobytes(), "the reopened picture differs"


if __name__ == "__main__":
    main(journey)
