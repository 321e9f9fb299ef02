import os, time
from journey import Session, main, extents, wait_until
from PIL import Image
def dump(s, pat):
    print("GEOM", pat, s.geometry(s.wait_window(pat)))
    for b in s.controls(pat):
        e = extents(b)
        if b.get_role_name() not in ("filler",) and e[2] > 0:
            print("C", b.get_role_name(), repr(b.get_name())[:60], e, b.get_child_count())
def journey():
    with Session(accessibility=True) as s:
        p = os.path.join(s.work, "pic.jpg"); Image.new("RGB", (60, 40), "red").save(p)
        s.launch(p)
        win = s.wait_window(r"^pic\.jpg")
        s.menu(win, "EXIF", "EXIF Editor…")
        d = s.wait_window("^Edit EXIF$", 60)
        time.sleep(3)
        dump(s, "^Edit EXIF$")
        s.key(d, "Escape"); s.wait_no_window("^Edit EXIF$")
        s.menu(win, "GPS", "Add or Edit GPS Position…")
        d = s.wait_window("^GPS Position$", 60)
        time.sleep(2)
        dump(s, "^GPS Position$")
main(journey)
