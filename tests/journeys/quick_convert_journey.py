"""Quick convert from the browser, as a user meets it in a folder of camera JPEGs: the
toolbar's convert pull-down set to Subfolder and PNG (its title then reads
"No Batch | Subfolder | PNG"), every photo selected and File > Quick Convert: the folder
"Converted Files" fills with one PNG per photo at the photo's size (Pillow reads each),
while the window stays live, and the desktop is told "Conversion" (a notification server
on the journey's own session bus, watched by dbus-monitor). A quick convert with nothing
selected leaves no empty subfolder behind."""

import os
import textwrap

from PIL import Image

import photos
from journey import Session, full_size, idle_before, main, require_tools, serve_on_session_bus, wait_until

# A desktop notification server: it takes Notify and answers a number.
NOTIFICATION_SERVER = textwrap.dedent("""
    import gi
    gi.require_version("Gio", "2.0")
    from gi.repository import Gio, GLib
    XML = '''<node><interface name="org.freedesktop.Notifications">
      <method name="Notify">
        <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
        <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
        <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/><arg type="u" direction="out"/>
      </method>
    </interface></node>'''
    info = Gio.DBusNodeInfo.new_for_xml(XML).interfaces[0]
    def call(connection, sender, path, interface, method, params, invocation):
        invocation.return_value(GLib.Variant("(u)", (1,)))
    def acquired(connection, name):
        connection.register_object("/org/freedesktop/Notifications", info, call, None, None)
    Gio.bus_own_name(Gio.BusType.SESSION, "org.freedesktop.Notifications", 0, acquired, None, None)
    GLib.MainLoop().run()
""")


PULL_DOWN = r"[^|]* \| [^|]* \| [^|]*"


def pull_down_title(s, browser):
    """The convert pull-down's title: batch | destination | extension."""
    return s.wait_control(browser, name=PULL_DOWN, role="push button").get_name()


def choose_by_keys(s, browser, keys):
    """Opens the convert pull-down and chooses an item with the menu's keys (the desktop's
    accessibility bus does not list a pop-up menu's items)."""
    before = pull_down_title(s, browser)
    # The menu on the screen before its keys, which would otherwise go to the browser: a
    # new window that is no tool tip (the button's own comes up where the pointer rests).
    shown = set(s.app_windows())
    s.press_held(s.wait_control(browser, name=PULL_DOWN, role="push button"),
                 lambda: any("_NET_WM_WINDOW_TYPE_TOOLTIP" not in s.window_type(w)
                             for w in set(s.app_windows()) - shown),
                 "the convert pull-down's menu")
    s.key(None, *keys, "Return")
    return before


def choose_format(s, browser, extension):
    """The format items end the menu, before "Show All Formats": walks up from the end
    until the title ends with the extension."""
    for steps in range(2, 40):
        before = choose_by_keys(s, browser, ["Up"] * steps)
        # Each step chooses another format, which the title then names: a loaded program
        # may take a while, and a look before it did would go on to the next step.
        try:
            wait_until(lambda: pull_down_title(s, browser) != before, 30, "the title to name the chosen format")
        except TimeoutError:
            pass  # the format it already had
        if pull_down_title(s, browser).endswith("| " + extension):
            return
    raise AssertionError("no format %s in the pull-down (title %r)" % (extension, pull_down_title(s, browser)))


def journey():
    require_tools("dbus-monitor", "gdbus")
    count = 400 if full_size() else 12
    size = (1600, 1200) if full_size() else (640, 480)
    with Session(accessibility=True) as s:
        folder = os.path.join(s.home, "Pictures", "camera")
        names = photos.camera_folder(folder, count, size, distinct=6, copies=True)
        target = os.path.join(folder, "Converted Files")

        told = serve_on_session_bus(s, "org.freedesktop.Notifications", NOTIFICATION_SERVER,
                                    "org.freedesktop.Notifications")

        app = s.launch("-browser", folder)
        browser = s.wait_window("^camera$")

        # The pull-down: into a subfolder (its first choice), as PNG; its title says so.
        choose_by_keys(s, browser, ["Down"])
        choose_format(s, browser, "PNG")
        wait_until(lambda: pull_down_title(s, browser) == "No Batch | Subfolder | PNG", 10,
                   "the title \"No Batch | Subfolder | PNG\"")

        # Nothing selected: the subfolder made for the conversion goes again. The menu's
        # choice is the program's to take after the click: the look waits for it, and a
        # folder that stays is named with what it holds.
        s.menu(browser, "File", "Quick Convert")
        wait_until(lambda: s.windows("^camera$"), 20, "the browser after an empty quick convert")
        wait_until(lambda: not os.path.exists(target), 20,
                   lambda: "the empty \"Converted Files\" to go again (it holds %s)" % sorted(os.listdir(target))
                   if os.path.isdir(target) else "the empty \"Converted Files\" to go again")

        # Every photo, converted on the worker: the window answers meanwhile.
        photos.click_first_thumbnail(s, browser)  # the icon view takes the keys
        s.key(browser, "ctrl+a")
        s.menu(browser, "File", "Quick Convert")

        def pngs():
            if not os.path.isdir(target):
                return []
            return sorted(n for n in os.listdir(target) if n.lower().endswith(".png") and not n.startswith("."))
        wait_until(lambda: len(pngs()) == count, 600 if full_size() else 300,
                   "%d PNGs in \"Converted Files\"" % count, interval=1.0,
                   doomed=idle_before(s, lambda: len(pngs()) == count, "%d PNGs in \"Converted Files\"" % count))
        stems = sorted(os.path.splitext(n)[0] for n in names)
        assert sorted(os.path.splitext(n)[0] for n in pngs()) == stems, "the PNGs' names: %s" % pngs()[:5]
        for name in pngs():
            with Image.open(os.path.join(target, name)) as im:
                assert im.format == "PNG", "%s is %s" % (name, im.format)
                assert im.size == size, "%s is %s" % (name, im.size)

        wait_until(lambda: told("member=Notify", "Conversion", "Quick Convert to the selected format"), 60,
                   "the notification \"Conversion\" on the session bus")

        photos.quit_program(s, browser, app)


if __name__ == "__main__":
    main(journey)
