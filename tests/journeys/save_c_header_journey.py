"""Save As C Header with its Options… naming the array "9 lives-art" and asking for 16-bit
colours: the system's C compiler builds a program that prints the array, which holds the
picture's 15-bit colours (with the opaque bit) under the name made a C identifier,
"_9_lives_art"."""

import os
import subprocess

from journey import Session, is_checked, main, open_save_options, require_tools, type_into, wait_until


def journey():
    from PIL import Image
    require_tools("cc")
    with Session(accessibility=True) as s:
        picture = os.path.join(s.work, "mark.png")
        im = Image.new("RGB", (12, 8))
        im.putdata([((x * 20) % 256, (y * 30) % 256, 90) for y in range(8) for x in range(12)])
        im.paste((255, 0, 0), (0, 0, 2, 2))
        im.save(picture)
        s.launch(picture)
        win = s.wait_window(r"^mark\.png")

        panel, dialog = open_save_options(s, win, "out.h", "^C Header.*", "^C Header$")
        # The name's field is the dialog's one line of text (the tile sizes are spin boxes).
        s.wait_control(dialog, name="^Convert to 16 Bit$", role="check box")
        fields = [c for c in s.controls(dialog, None, "text") if c.get_role_name() == "text"]
        assert fields, "the dialog shows no text field"
        type_into(s, dialog, fields[-1], "9 lives-art")
        box = s.wait_control(dialog, name="^Convert to 16 Bit$", role="check box")
        s.press(box)
        wait_until(lambda: is_checked(box), 10, "the 16-bit box to be ticked")
        s.press(s.wait_control(dialog, name="^OK$", role="push button"))
        s.wait_no_window("^C Header$")
        # Return would press the focused Options… again: the panel's Save button saves.
        s.press(s.wait_control(panel, name="^Save$", role="push button"))
        target = os.path.join(s.work, "out.h")
        wait_until(lambda: os.path.exists(target) and not s.windows("^Save As$") and "out.h" in s.title(win),
                   60, "out.h to be saved")

        program = os.path.join(s.work, "print")
        with open(os.path.join(s.work, "print.c"), "w") as c:
            c.write('#include <stdio.h>\ntypedef unsigned short u16;\n#include "out.h"\n'
                    "int main(void) {\n  printf(\"%d %d\\n\", _9_lives_art_WIDTH, _9_lives_art_HEIGHT);\n"
                    "  for (unsigned i = 0; i < sizeof _9_lives_artData / 2; ++i) printf(\"%04X\\n\", "
                    "_9_lives_artData[i]);\n  return 0;\n}\n")
        built = subprocess.run(["cc", "-o", program, os.path.join(s.work, "print.c")], capture_output=True,
                               text=True)
        assert built.returncode == 0, "the array does not compile:\n%s" % built.stderr
        printed = subprocess.run([program], capture_output=True, text=True, check=True).stdout.split("\n")
        assert printed[0] == "12 8", "the defines give %r" % printed[0]
        expected = ["%04X" % (0x8000 | (r >> 3) | (g >> 3) << 5 | (b >> 3) << 10) for r, g, b in im.getdata()]
        assert printed[1:-1] == expected, "the array holds %r, not %r" % (printed[1:6], expected[:5])


if __name__ == "__main__":
    main(journey)
