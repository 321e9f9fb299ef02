"""A criteria row on any IPTC field in the browser's search panel, as a user does: a folder
of photos where ExifTool wrote the word "harbour" into different IPTC fields (caption,
keywords, title, city), into the EXIF camera make of others (which an IPTC row must not
find) and into the name of a file without metadata. Edit > Find…, + adds a row, the row is
switched to "Any IPTC Field" and "harbour" typed into it: "Items Found" lists exactly the
photos `exiftool -if` finds with the word in one of those IPTC fields (read back by
selecting them all and copying them; xclip reads the clipboard's URI list). Go > Computer
leaves the results and closes the panel; Go > Back brings the search back with its row
(the attribute and the text as they were) and the same list."""

import os
import subprocess

from PIL import Image

from browser_search_criteria_journey import exiftool_picks, wait_found
from journey import Session, full_size, is_showing, main, replace_text, require_tools, text, wait_until

# ExifTool's condition fails as a whole on a file lacking one of its tags, so each field is
# asked on its own.
FIELDS = ("Caption-Abstract", "Keywords", "ObjectName", "City")


def journey():
    require_tools("exiftool", "xclip")
    count = 60 if full_size() else 15
    with Session(accessibility=True) as s:
        folder = os.path.join(s.work, "port")
        os.makedirs(os.path.join(folder, "later"))
        args = os.path.join(s.work, "fields.args")
        with open(args, "w") as f:
            for i in range(count):
                name = os.path.join(folder, "later" if i % 2 else "", "P%03d.jpg" % i)
                Image.new("RGB", (160, 120), (60, 70 + (i * 9) % 170, 140)).save(name, quality=85)
                tags = {0: ["-IPTC:Caption-Abstract=Boats in the Harbour"],
                        1: ["-IPTC:Keywords=Sea", "-IPTC:Keywords=harbour"],
                        2: ["-IPTC:ObjectName=Old harbour wall"],
                        3: ["-IPTC:City=Harbourtown"],
                        4: ["-EXIF:Make=Harbour Optics", "-IPTC:Caption-Abstract=Dunes"],
                        5: ["-IPTC:Caption-Abstract=Market day"]}[i % 6]
                f.write("".join(t + "\n" for t in tags) + "-overwrite_original\n%s\n-execute\n" % name)
        subprocess.run(["exiftool", "-q", "-q", "-@", args], check=True, timeout=600, stdout=subprocess.DEVNULL)
        with open(os.path.join(folder, "harbour notes.txt"), "w") as notes:
            notes.write("harbour\n")
        expected = sorted(set().union(*(exiftool_picks(folder, "$%s=~/harbour/i" % tag) for tag in FIELDS)))
        make_only = exiftool_picks(folder, "$Make=~/harbour/i")
        assert expected and make_only and not set(make_only) & set(expected), (expected, make_only)

        s.launch("-browser", folder)
        browser = s.wait_window("^port$")

        def shown(name, role):
            return [c for c in s.controls(browser, name=name, role=role) if is_showing(c)]

        s.menu(browser, "Edit", "Find\u2026")
        s.press(s.wait_control(browser, name="Add Criteria", role="push button"))
        # The new row compares the keywords; its pop-up is named by its chosen item.
        attribute = wait_until(lambda: shown("Keywords", "combo box"), 30, "the new row")[0]
        s.open_popup(attribute)
        # Keywords, Name, Date Taken, Date Modified, Any EXIF Field, Any IPTC Field
        s.key(None, *(["Down"] * 5), "Return")
        wait_until(lambda: shown("Any IPTC Field", "combo box"), 30, "the row on any IPTC field")
        value = wait_until(lambda: shown("Criteria Text", "text"), 30, "the row's text")[0]
        replace_text(s, value, "harbour", window=browser)
        wait_found(s, browser, expected, 120)

        # Leaving the results closes the panel; Back brings the search back with its row.
        s.menu(browser, "Go", "Computer")
        wait_until(lambda: not shown("Any IPTC Field", "combo box"), 30, "the search panel to close")
        s.menu(browser, "Go", "Back")
        wait_until(lambda: shown("Any IPTC Field", "combo box"), 60, "the row to come back")
        texts = wait_until(lambda: shown("Criteria Text", "text"), 30, "the row's text")
        assert [text(t) for t in texts] == ["harbour"], [text(t) for t in texts]
        wait_found(s, browser, expected, 120)


if __name__ == "__main__":
    main(journey)
