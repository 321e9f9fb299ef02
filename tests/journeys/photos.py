"""Photo folders for the browser's journeys, made by Pillow and ExifTool, and the checks that
compare what the browser drew or stored with Pillow's own fitted, EXIF-turned picture.

Every picture is a gradient (dark blue at the top, orange at the bottom, a tint that
differs from file to file) with a yellow block in its top-left corner, so a flip or a wrong
turn shows as a large difference. Camera-size folders are made from a few distinct
pictures and hard links to them, so that a folder of thousands of camera-size files costs
the disk only those few.
"""

import os
import re
import shutil
import subprocess
import time

import numpy
from PIL import Image, ImageChops, ImageGrab, ImageOps

ORIENTATION = 274


def marked_picture(width, height, seed):
    """The upright picture: blue at the top to orange-red at the bottom, a green tint
    that differs from file to file, a yellow top-left corner. Every sample is saturated."""
    # Red and blue change by row only, green by column only: each is worked out once per
    # row or column and spread over the picture (a camera-size picture in a fifth of a
    # second, where whole planes of floating-point samples took seven times as long).
    y = numpy.linspace(0.0, 1.0, height, dtype=numpy.float32)
    x = numpy.linspace(0.0, 1.0, width, dtype=numpy.float32)
    rgb = numpy.empty((height, width, 3), dtype=numpy.uint8)
    rgb[..., 0] = numpy.clip(20 + 215 * y, 0, 255).astype(numpy.uint8)[:, None]
    rgb[..., 1] = numpy.clip(5 + 30 * x + (seed * 13) % 25, 0, 255).astype(numpy.uint8)[None, :]
    rgb[..., 2] = numpy.clip(235 - 215 * y, 0, 255).astype(numpy.uint8)[:, None]
    rgb[: height // 4, : width // 4] = (240, 230, 30)
    return Image.fromarray(rgb, "RGB")


def save_photo(path, upright, orientation=1, exif_thumbnail=False, quality=85):
    """Saves the upright picture as a JPEG whose stored pixels need the EXIF orientation
    (1 or 6) to show upright, optionally with an embedded EXIF thumbnail (by ExifTool)."""
    stored = upright if orientation == 1 else upright.transpose(Image.Transpose.ROTATE_90)
    exif = Image.Exif()
    exif[ORIENTATION] = orientation
    stored.save(path, "JPEG", quality=quality, exif=exif.tobytes())
    if exif_thumbnail:
        thumb = path + ".thumb.jpg"
        small = stored.copy()
        small.thumbnail((160, 160))
        small.save(thumb, "JPEG", quality=80)
        subprocess.run(["exiftool", "-q", "-overwrite_original", "-ThumbnailImage<=" + thumb, path], check=True)
        os.remove(thumb)


# The distinct pictures made so far, by (folder they were made beside, size, seed): a
# journey that makes two folders of one size beside each other (a small and a large run)
# encodes each camera-size picture once. A picture is taken again only while its file is
# as it was made (same inode, size and time): a journey may have rewritten it since.
_made = {}


def _identity(path):
    st = os.stat(path)
    return st.st_ino, st.st_size, st.st_mtime_ns


def grained(picture, seed, amount):
    """The picture with a grain of +-amount in every sample but the yellow corner's, so that
    its JPEG carries as much coded data as a photograph's (a smooth picture codes to
    almost none, and decodes many times faster than a camera's)."""
    rgb = numpy.asarray(picture).astype(numpy.int16)
    h, w = rgb.shape[:2]
    grain = numpy.random.default_rng(seed).integers(-amount, amount + 1, size=rgb.shape, dtype=numpy.int16)
    grain[: h // 4, : w // 4] = 0
    return Image.fromarray(numpy.clip(rgb + grain, 0, 255).astype(numpy.uint8), "RGB")


def _distinct_picture(parent, originals, size, seed, grain=0):
    key = (parent, tuple(size), seed, grain)
    found = _made.get(key)
    if found is not None:
        path, identity = found
        try:
            if _identity(path) == identity:
                return path
        except OSError:
            pass
    path = os.path.join(originals, "%d.jpg" % seed)
    picture = marked_picture(size[0], size[1], seed)
    save_photo(path, grained(picture, seed, grain) if grain else picture)
    _made[key] = (path, _identity(path))
    return path


def camera_folder(folder, count, size, distinct=24, name="IMG_%05d.jpg", grain=0, copies=False):
    """A folder of count camera JPEGs of size (w, h): `distinct` pictures made once and
    hard links to them under the other names (copies of them with copies, for a command
    that takes the files a selection reaches once each), with grain (see grained) when
    given. Returns the sorted names."""
    os.makedirs(folder, exist_ok=True)
    parent = os.path.dirname(folder.rstrip("/"))
    originals = os.path.join(parent, "." + os.path.basename(folder.rstrip("/")) + "-originals")
    os.makedirs(originals, exist_ok=True)
    made = [_distinct_picture(parent, originals, size, i, grain) for i in range(min(distinct, count))]
    names = []
    for i in range(count):
        n = name % i
        if copies:
            shutil.copyfile(made[i % len(made)], os.path.join(folder, n))
        else:
            os.link(made[i % len(made)], os.path.join(folder, n))
        names.append(n)
    return sorted(names)


class LevelGroups:
    """The pixels of a source grouped by one level each (a channel's sample, a grey): an
    output whose colour must follow that level alone gives all pixels of a group one
    colour. The order is sorted once and each output read through it as one reduction
    (a mask a level took a whole picture's pass per level)."""

    def __init__(self, levels):
        levels = numpy.asarray(levels).ravel()
        self.order = numpy.argsort(levels, kind="stable")
        ordered = levels[self.order]
        self.starts = numpy.flatnonzero(numpy.r_[True, ordered[1:] != ordered[:-1]])
        self.levels = ordered[self.starts]

    def colours(self, pixels):
        """For an output's pixels (h × w × 3, in the source's pixel order): each level's
        first colour and how far apart its pixels' colours lie (the largest difference
        of a component), in the order of self.levels."""
        grouped = numpy.asarray(pixels).reshape(-1, 3)[self.order].astype(int)
        spread = (numpy.maximum.reduceat(grouped, self.starts) - numpy.minimum.reduceat(grouped, self.starts)).max(axis=1)
        return grouped[self.starts], spread


def set_capture_dates(folder, names, date_of, scratch):
    """Gives photo i of the names the DateTimeOriginal date_of(i) ("YYYY:MM:DD hh:mm:ss")
    in one ExifTool run (its argument file kept in the scratch folder)."""
    args = os.path.join(scratch, "dates.args")
    with open(args, "w") as f:
        for i, name in enumerate(names):
            f.write("-DateTimeOriginal=%s\n-overwrite_original\n%s\n-execute\n" % (date_of(i), os.path.join(folder, name)))
    subprocess.run(["exiftool", "-q", "-q", "-@", args], check=True, timeout=600, stdout=subprocess.DEVNULL)


def expected_view(path):
    """The picture as a viewer shows it: Pillow's decoding, turned by its EXIF orientation."""
    with Image.open(path) as im:
        return ImageOps.exif_transpose(im).convert("RGB")


def fitted(picture, box):
    """The picture fitted into box (w, h) keeping its proportions, as a thumbnail."""
    w, h = picture.size
    scale = min(box[0] / w, box[1] / h, 1.0)
    return picture.resize((max(1, round(w * scale)), max(1, round(h * scale))), Image.Resampling.LANCZOS)


def mean_difference(a, b):
    """Mean absolute difference of two RGB pictures, b resized to a's size."""
    if a.size != b.size:
        b = b.resize(a.size, Image.Resampling.LANCZOS)
    x = numpy.asarray(a.convert("RGB"), dtype=numpy.int16)
    y = numpy.asarray(b.convert("RGB"), dtype=numpy.int16)
    return float(numpy.abs(x - y).mean())


def upright_and_flipped(drawn, source_path):
    """(difference to the upright source, difference to the source upside down)."""
    upright = expected_view(source_path)
    return (mean_difference(drawn, upright),
            mean_difference(drawn, upright.transpose(Image.Transpose.FLIP_TOP_BOTTOM)))


def picture_boxes(screenshot, min_side=40):
    """The boxes (left, top, right, bottom) of the saturated pictures on a screenshot, in
    reading order (rows top to bottom, then left to right). The interface's own colours
    (greys, text, narrow highlights) are not saturated or not that large."""
    rgb = numpy.asarray(screenshot.convert("RGB"))
    r, g, b = rgb[..., 0], rgb[..., 1], rgb[..., 2]
    mask = (numpy.maximum(numpy.maximum(r, g), b) - numpy.minimum(numpy.minimum(r, g), b)) > 50
    boxes = []
    rows = mask.any(axis=1)
    for top, bottom in _runs(rows):
        if bottom - top < min_side:
            continue
        band = mask[top:bottom]
        for left, right in _runs(band.any(axis=0)):
            if right - left < min_side:
                continue
            ys = numpy.nonzero(band[:, left:right].any(axis=1))[0]
            t, b = top + int(ys[0]), top + int(ys[-1]) + 1
            if b - t >= min_side:
                boxes.append((left, t, right, b))
    return boxes


def _runs(flags):
    """The (start, end) of each run of true values."""
    padded = numpy.concatenate(([False], numpy.asarray(flags, dtype=bool), [False]))
    edges = numpy.flatnonzero(padded[1:] != padded[:-1])
    return list(zip(edges[::2].tolist(), edges[1::2].tolist()))


def peak_memory_kib(pid):
    """The process's peak resident size (VmHWM) in KiB."""
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    raise RuntimeError("no VmHWM for process %d" % pid)


def drawn_pictures(s, window, shot, from_server=False):
    """The window's picture (RGB) and the boxes of its pictures once two screenshots in a
    row show the same pictures in the same places; None while they are still drawing.
    Only the pictures are compared: the folder tree beside them redraws whenever another
    program adds or removes a folder next to one it shows (the shared temporary folder).
    from_server: the grid's pixels are read from the X server in this process (Pillow)
    instead of by ImageMagick, and the agreed picture is saved as `shot`; for the browser's
    grid, whose thumbnails both read alike, where a paging journey's hundreds of looks
    spent a third of its processor time starting ImageMagick."""
    def look():
        if from_server:
            x, y, w, h = s.geometry(window)
            return ImageGrab.grab(bbox=(x, y, x + w, y + h), xdisplay=s.display).convert("RGB")
        s.screenshot(shot, window)
        with Image.open(shot) as im:
            return im.convert("RGB")
    first = look()
    boxes = picture_boxes(first)
    second = look()
    if picture_boxes(second) != boxes:
        return None
    if any(first.crop(box).tobytes() != second.crop(box).tobytes() for box in boxes):
        return None
    if from_server:
        second.save(shot)
    return second, boxes


def screen_drawn(s, window, shot, from_server=False):
    """The number of thumbnails on the window once two screenshots in a row agree."""
    got = drawn_pictures(s, window, shot, from_server)
    return (len(got[1]) or None) if got else None


def wait_page_drawn(s, window, shot, what, settle=True):
    """Waits until the grid's page is drawn and saved as `shot`: the program has settled
    (its pool made every thumbnail it was asked for) and then two looks agree. Two looks
    alone pass a half-drawn page on a loaded machine, and the next Page Down drops the
    rest of its thumbnails. settle=False takes the two looks alone."""
    from journey import programs_settled, wait_until
    wait_until(lambda: (not settle or programs_settled()) and screen_drawn(s, window, shot, from_server=True), 120,
               what, interval=0.05)


def page_through(s, window, done, limit, on_page=None, clicked=False, settle=True):
    """Shows the browser's grid page by page (Page Down) until done() is true after a page
    is drawn, at most `limit` pages. The first drawn page gets a click on its first
    thumbnail (unless an earlier call `clicked` it), which gives the grid the keyboard; the
    keys then go where the user clicked. settle=False takes a page two looks agree on
    without waiting for the program to settle (a journey that pages on while thumbnails
    are still being made). Returns the number of pages shown."""
    shot = os.path.join(s.dir, "page.bmp")
    shown = 0
    while True:
        started = time.monotonic()
        wait_page_drawn(s, window, shot, "page %d drawn" % (shown + 1), settle)
        if shown == 0 and not clicked:
            x, y, _, _ = s.geometry(window)
            left, top, right, bottom = picture_boxes(Image.open(shot))[0]
            s.click(x + (left + right) // 2, y + (top + bottom) // 2, keys_follow=True)
        shown += 1
        if on_page:
            on_page(shown, time.monotonic() - started)
        if done() or shown >= limit:
            return shown
        s.key(None, "Next")


def quit_program(s, window, process, timeout=120):
    """Quits by the application's Quit command (Ctrl+Q) and checks the exit status."""
    menu = s.windows("^Ordalith$")
    s.key(menu[0] if menu else window, "ctrl+q")
    assert s.wait_exit(process, timeout) == 0, "ordalith did not quit cleanly"


def store_move_folders(s, folder, window_pattern, folders, operation_type=0):
    """Starts the browser on the folder once so that it writes its preferences file, quits
    it, and stores the move folders (slot number to folder) and the shortcut operation
    type there, as the preferences window keeps them."""
    app = s.launch("-browser", folder)
    browser = s.wait_window(window_pattern)
    quit_program(s, browser, app)
    keep_move_folders(s, folders, {"browserShortcutOperationType": operation_type})


def keep_move_folders(s, folders, also=None):
    """Stores the move folders (slot number to folder), and the further keys given, in the
    preferences file a program that has quit left, as the preferences window keeps them."""
    import plistlib
    prefs = os.path.join(s.home, ".config", "Ordalith", "com.quenbright.ordalith9.plist")
    with open(prefs, "rb") as f:
        kept = plistlib.load(f)
    kept["ODMoveFolderPathList"] = {str(slot): ("file://" + path).encode() for slot, path in folders.items()}
    kept.update(also or {})
    with open(prefs, "wb") as f:
        plistlib.dump(kept, f)


def yellow_marks(picture):
    """Pixels of yellow corner marks (250, 250, 0) in an RGB screenshot: the thumbnails of
    marked pictures are drawn."""
    r, g, b = picture.split()
    yellow = ImageChops.multiply(ImageChops.multiply(r.point(lambda v: 255 if v > 200 else 0),
                                                     g.point(lambda v: 255 if v > 200 else 0)),
                                 b.point(lambda v: 255 if v < 80 else 0))
    return yellow.histogram()[255]


def exif(path, *tags):
    """ExifTool's numeric values of the tags in the file, one line each."""
    out = subprocess.run(["exiftool", "-n", "-s3", *["-" + t for t in tags], path], check=True,
                         capture_output=True, text=True).stdout
    return out.splitlines()


def editor_loaded(s, window):
    """The EXIF editor has read the file: its loading bar is gone (or full) and its table
    lists the tags, as the accessibility bus shows them."""
    from journey import is_showing, table_row
    title = "^" + re.escape(s.title(window)) + "$"
    bar = s.control(title, role="progress bar")
    if bar is not None and is_showing(bar):
        value = bar.get_value_iface()
        if value is None or value.get_current_value() < value.get_maximum_value():
            return False
    table = s.control(title, role="table")
    return table is not None and any(table_row(table, 0))


def editor_table(s, window):
    """The EXIF editor's table of tags, clicked on its first row so that typing a tag's
    name finds its row."""
    from journey import extents
    table = s.control("^" + re.escape(s.title(window)) + "$", role="table")
    cell = table.get_table_iface().get_accessible_at(0, 0)
    x, y, w, h = extents(cell)
    s.click(x + w // 2, y + h // 2)


def open_track(s, track):
    """After GPS > Open GPS Track...: the track file typed into the open panel, then the
    track window with its points confirmed."""
    panel = s.wait_window("GPS Track|Open", 30)
    s.key(panel, "ctrl+a")
    s.type(panel, track)
    s.key(panel, "Return")
    window = s.wait_window("^GPS Track$", 30)
    s.key(window, "Return")
    s.wait_no_window("^GPS Track$")


def grey_ramp(path, rows):
    """A 256-wide RGB ramp of grey, column x at level x, rows high."""
    ramp = Image.new("L", (256, rows))
    for x in range(256):
        ramp.paste(x, (x, 0, x + 1, rows))
    ramp.convert("RGB").save(path)
    return path


def grey_levels(path):
    """The picture's pixels as grey levels, row by row."""
    with Image.open(path) as im:
        return list(im.convert("L").getdata())


def save_as(s, window, typed, path, keep=(), timeout=60, expect=None):
    """Saves the window's picture through its Save As panel (Ctrl+Shift+S) under the typed
    name or path and waits for the file at path; the format's options sheets that come up
    take their default button, any other window fails the save (journey.save_as's rule).
    keep: other windows of the program, which are not asked."""
    from journey import OPTIONS_SHEETS, _Answerer, quiet_since, wait_until, written_instead
    before = set(s.windows(".")) | set(s.app_windows())
    folder = os.path.dirname(path)
    before_names = os.listdir(folder) if os.path.isdir(folder) else []
    s.activate(window)
    s.key(window, "ctrl+shift+s")
    panel = s.wait_window("^Save As$")
    s.key(panel, "ctrl+a")
    s.type(panel, typed)
    s.key(panel, "Return")
    answerer = _Answerer(s, os.path.basename(path), expect or OPTIONS_SHEETS, (window, *keep, *before))

    settled = []

    def saved():
        # journey.save_as's end: file, panel gone, window retitled, for SAVE_QUIET.
        answerer.answer(lambda title: title == "Save As")
        over = os.path.exists(path) and not s.windows("^Save As$") and os.path.basename(path) in s.title(window)
        return quiet_since(settled, over)

    try:
        wait_until(saved, timeout, "%s to be saved" % os.path.basename(path))
    except TimeoutError as e:
        raise TimeoutError(answerer.timed_out(
            str(e) + written_instead(folder, os.path.basename(path), before_names))) from None


def click_first_thumbnail(s, browser, count=1, timeout=60):
    """Waits until the browser shows at least count thumbnails, drawn, and clicks the first
    (in reading order) where the screen shows it: the grid takes the keys and that picture
    is selected alone. Returns the boxes of the thumbnails, relative to the window."""
    from journey import wait_until
    shot = os.path.join(s.dir, "thumbnails.png")
    wait_until(lambda: (screen_drawn(s, browser, shot) or 0) >= count, timeout, "%d thumbnails drawn" % count)
    x, y, _, _ = s.geometry(browser)
    with Image.open(shot) as im:
        boxes = picture_boxes(im)
    left, top, right, bottom = boxes[0]
    # The callers' keys (shift+Right, Ctrl+A) follow at once.
    s.click(x + (left + right) // 2, y + (top + bottom) // 2, keys_follow=True)
    return boxes


def pictures_whole(folder, names):
    """Each named picture of the folder is there and Pillow reads it whole (a writer may
    still be at it: a cut file reads as not yet)."""
    try:
        for name in names:
            with Image.open(os.path.join(folder, name)) as im:
                im.load()
        return True
    except (OSError, SyntaxError):
        return False


def double_click(s, control):
    """A real double click in the middle of the control."""
    from journey import extents
    x, y, w, h = extents(control)
    s.click(x + w // 2, y + h // 2)
    s.run(["xdotool", "click", "--repeat", "2", "--delay", "80", "1"])


def browser_entry(s, browser, name, timeout=60):
    """An entry of the browser's main area (a thumbnail's list item) named exactly name."""
    try:
        return s.wait_control(browser, name=re.escape(name), role="list item", timeout=timeout)
    except TimeoutError:
        print("entries:", [(c.get_role_name(), c.get_name()) for c in s.controls(browser, role="list item")])
        raise


def folder_tree_entry(s, browser, name, timeout=60):
    """An entry of the browser's folder tree (a table cell) named exactly name."""
    try:
        return s.wait_control(browser, name=re.escape(name), role="table cell", timeout=timeout)
    except TimeoutError:
        print("tree items:", [c.get_name() for c in s.controls(browser, role="table cell")])
        raise


def shown_control(s, window, name, role, timeout=60):
    """The first control of the role whose name matches the pattern and that is on the
    screen. Rows and cells are made again as the views reload: one listed a moment ago
    may be gone when it is asked about, and the next poll lists it anew."""
    from gi.repository import GLib
    from journey import extents, is_showing, wait_until

    def find():
        try:
            return next((c for c in s.controls(window, name=name, role=role)
                         if is_showing(c) and extents(c)[2] > 0), None)
        except GLib.Error:
            return None
    return wait_until(find, timeout, "a %s named %s on the screen" % (role, name), interval=0.3)


def open_shown_folder(s, browser, name, caption, timeout=60):
    """Opens the folder the file area shows under the name (a double click on its cell):
    the window takes its name and the status line says the caption."""
    double_click(s, shown_control(s, browser, "^%s$" % re.escape(name), "list item", timeout))
    s.wait_title(browser, "^%s$" % re.escape(name), timeout)
    s.wait_control(browser, name="^%s$" % caption, role="label", timeout=timeout)


def browser_on_last_tree_entry(s, title, timeout=60):
    """A browser started on a folder of the home folder (whose place the tree lists near
    its top: one in the temporary folder would open "/" down to it, a tree of hundreds
    of rows that assistive tools could not address on a loaded machine), moved to the
    folder tree's last entry, which is titled as the pattern says: the tree takes the keys
    by a click on the start folder's row, and the last entry is reached with End. Returns
    the program and the browser's window."""
    from journey import is_focused, wait_until
    folder = os.path.join(s.home, "start")
    os.makedirs(folder, exist_ok=True)
    app = s.launch("-browser", folder)
    browser = s.wait_window("^start$")
    row = shown_control(s, browser, "^start$", "table cell", timeout)
    s.press(row)
    # A key sent at once may reach the program before the click (the window manager holds
    # a press on a window first) and go to whichever pane had the keys.
    wait_until(lambda: is_focused(row), timeout, "the start folder's row to take the keys from the click")
    s.key(browser, "End")
    # The tree's last entries (the libraries) can come after the key on a loaded machine,
    # which then lands on the entry that was last: End again until the window takes the
    # title of the entry the pattern names.
    deadline = time.monotonic() + timeout
    while True:
        try:
            s.wait_title(browser, title, 5)
            break
        except TimeoutError:
            if time.monotonic() > deadline:
                raise
            s.key(browser, "End")
    return app, browser


def select_all_for(s, browser, title, name):
    """Selects every file of the browser's folder for the menu item: once the thumbnail
    with the yellow corner is drawn (the folder is loaded), a click on it and Ctrl+A,
    again until the item of the menu titled so is enabled. The menu is closed after."""
    from journey import is_enabled, wait_until
    shot = os.path.join(s.dir, "screen.png")

    def mark():
        """Where the photo's thumbnail shows its yellow corner, or None while not drawn."""
        x, y, w, h = s.geometry(browser)
        view = numpy.asarray(Image.open(s.screenshot(shot)).convert("RGB").crop((x, y, x + w, y + h)), dtype=int)
        ys, xs = numpy.nonzero((view[..., 0] > 200) & (view[..., 1] > 200) & (view[..., 2] < 80))
        return (x + int(xs.mean()), y + int(ys.mean())) if len(xs) > 30 else None
    # no doom: the folder's first drawing; nothing has been asked of the program yet
    at = wait_until(mark, 60, "the photo's thumbnail")
    s.click(*at, window=browser)

    def enabled():
        s.key(browser, "Escape")
        s.menu(browser, title)
        return is_enabled(s.wait_control(browser, name=name, role="menu item", menus=True))
    s.key_until(browser, "ctrl+a", enabled, "%s enabled for the selection" % name)
    s.key(browser, "Escape")


def one_notice_of_files_left(s, timeout, doomed):
    """The text of the one notice that names the files a command left as they were, once
    it shows; fails at once when doomed says why it can no longer be right."""
    from journey import wait_until

    def notices():
        return [c.get_name() for c in s.controls(None, role="label") if "left as it was" in (c.get_name() or "")]
    found = wait_until(notices, timeout, lambda: "the notice of the files left (windows: %s)" % [
        (s.title(w), s.window_type(w)) for w in s.app_windows()], doomed=doomed)
    assert len(found) == 1, "more than one notice: %s" % found
    return found[0]
