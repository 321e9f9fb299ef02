"""Ordalith's commands in the file managers' context menus, without a file manager.

The preferences' "File Manager" page writes three lists into
$XDG_CONFIG_HOME/Ordalith/FileManagerIntegration.plist and announces each change with
the session bus signal "FolderListChanged": the watched folders, the command ids to
offer (in menu order) and the batch files to offer (file names in the batches folder,
$XDG_DATA_HOME/Ordalith/Actions). This module reads them, builds the menu entries for a
selection, and sends a chosen command to the program over its scripting interface on
the session bus, which starts the program when it does not run. Everything here is
read-only towards the user's files: file names only travel as URIs in D-Bus arguments,
never through a shell.

The Nautilus extension (ordalith_nautilus.py) and the Dolphin service menu's command
line (this file run as a program) are its two front ends.
"""

import os
import plistlib
import shlex
import sys
import time
import urllib.parse
from dataclasses import dataclass, field

kODApplicationID = "com.quenbright.ordalith9"
# The settings domain the program shares with the file managers.
kODAppGroupID = "FileManagerIntegration"
OBJECT_PATH = "/com/quenbright/ordalith9"
INTERFACE = "com.quenbright.ordalith9"
INTEGRATION_PATH = "/com/quenbright/ordalith9/FileManagerIntegration"
INTEGRATION_INTERFACE = "com.quenbright.ordalith9.FileManagerIntegration"
kODFinderSyncFolderListChangedNotification = "FolderListChanged"

# The service that tells Dolphin whether a service menu fits a selection (asked through
# the menu's X-KDE-ShowIfDBusCall), started by the bus on the first question.
MENU_CONDITION_NAME = "com.quenbright.ordalith9.FileManagerMenu"
MENU_CONDITION_PATH = "/com/quenbright/ordalith9/FileManagerMenu"
MENU_CONDITION_INTERFACE = "com.quenbright.ordalith9.FileManagerMenu"
MENU_CONDITION_XML = """<node><interface name="%s">
<method name="CommandsOffered"><arg type="as" direction="in"/><arg type="b" direction="out"/></method>
<method name="BatchesOffered"><arg type="as" direction="in"/><arg type="b" direction="out"/></method>
</interface></node>""" % MENU_CONDITION_INTERFACE
# It ends after this long without a question (the next one starts it again).
MENU_CONDITION_IDLE_SECONDS = 300

kODFinderSyncFolderList = "ODFinderSyncFolderList"
kODFinderSyncCommands = "ODFinderSyncCommands"
kODFinderSyncBatches = "ODFinderSyncBatches"

# The menu offers at most this many batches, and the settings file is read only while
# it is of a size the page can write; each list is looked at only this far.
MAX_BATCH_ITEMS = 20
MAX_SETTINGS_BYTES = 4 * 1024 * 1024
MAX_LIST_ENTRIES = 4096

BUSY_TITLE = "Ordalith: operation in progress"
COMMAND_TITLE = "Ordalith: %s"
BATCH_TITLE = "Ordalith: process with batch %s"
OPEN_PROGRAM_TITLE = "Open Ordalith"
FAILURE_TITLE = "Ordalith: the command could not be carried out"


@dataclass(frozen=True)
class Command:
    ident: int
    name: str
    method: str
    # Bring the program forward: the command shows a window.
    forward: bool


# The six commands: their ids are what the preferences store.
COMMANDS = {
    1: Command(1, "Open", "Open", True),
    2: Command(2, "Show in Browser", "OpenInBrowser", True),
    3: Command(3, "Show in Slideshow", "Slideshow", True),
    4: Command(4, "Set file date to EXIF date", "SetDateFromContent", False),
    5: Command(5, "Quarterturn depending on EXIF", "QuarterturnByExif", False),
    6: Command(6, "Rename", "RenameFilesWithDialog", False),
}


def config_home(environ=os.environ):
    return environ.get("XDG_CONFIG_HOME") or os.path.join(os.path.expanduser("~"), ".config")


def data_home(environ=os.environ):
    return environ.get("XDG_DATA_HOME") or os.path.join(os.path.expanduser("~"), ".local", "share")


def settings_path(environ=os.environ):
    return os.path.join(config_home(environ), "Ordalith", kODAppGroupID + ".plist")


def batches_folder(environ=os.environ):
    return os.path.join(data_home(environ), "Ordalith", "Actions")


@dataclass
class Settings:
    folders: list = field(default_factory=list)  # resolved paths of the watched folders
    commands: list = field(default_factory=list)  # Command, in menu order
    batches: list = field(default_factory=list)  # file names to offer


def _strings(value):
    if not isinstance(value, list):
        return []
    return [v for v in value[:MAX_LIST_ENTRIES] if isinstance(v, str) and v and "\0" not in v]


def settings_of(data):
    """The settings of a parsed property list; what has the wrong type is left out."""
    settings = Settings()
    if not isinstance(data, dict):
        return settings
    seen = set()
    for path in _strings(data.get(kODFinderSyncFolderList)):
        if not os.path.isabs(path):
            continue
        resolved = os.path.realpath(path)
        if resolved not in seen:
            seen.add(resolved)
            settings.folders.append(resolved)
    commands = data.get(kODFinderSyncCommands)
    if isinstance(commands, list):
        offered = set()
        for ident in commands[:MAX_LIST_ENTRIES]:
            # Ids without a command would give items that do nothing: they are left out.
            if isinstance(ident, bool) or not isinstance(ident, int) or ident not in COMMANDS or ident in offered:
                continue
            offered.add(ident)
            settings.commands.append(COMMANDS[ident])
    settings.batches = _strings(data.get(kODFinderSyncBatches))
    return settings


def read_settings(path=None):
    """The stored settings; none (empty lists) when the file is missing, too large or no
    property list of the expected shape."""
    path = path or settings_path()
    try:
        with open(path, "rb") as f:
            data = f.read(MAX_SETTINGS_BYTES + 1)
        if len(data) > MAX_SETTINGS_BYTES:
            return Settings()
        return settings_of(plistlib.loads(data))
    except (OSError, ValueError, TypeError, OverflowError, RecursionError, plistlib.InvalidFileException):
        return Settings()
    except Exception:  # a damaged file is no reason to break the file manager's menu
        return Settings()


class SettingsReader:
    """The stored settings as they stand: the file is parsed again only when it is
    another file or changed (the page replaces it by renaming a new one over it)."""

    def __init__(self, path=None):
        self.path = path
        self._key = None
        self._settings = Settings()

    def current(self):
        path = self.path or settings_path()
        try:
            st = os.stat(path)
            key = (path, st.st_dev, st.st_ino, st.st_size, st.st_mtime_ns)
        except OSError:
            key = (path, None)
        if key != self._key:
            self._settings = read_settings(path)
            self._key = key
        return self._settings


def offered_batches(settings, folder=None):
    """(name, path) of the batches to offer: the files of the batches folder, hidden ones
    and subfolders left out, whose names the settings list, in name order, the first
    MAX_BATCH_ITEMS. Only entries of the folder itself count, so a listed name can never
    lead out of it, and links are not followed."""
    if not settings.batches:
        return []
    folder = folder or batches_folder()
    wanted = set(settings.batches)
    found = []
    try:
        with os.scandir(folder) as entries:
            for entry in entries:
                if entry.name.startswith(".") or entry.name not in wanted:
                    continue
                try:
                    if entry.is_file(follow_symlinks=False):
                        found.append((entry.name, entry.path))
                except OSError:
                    continue
    except OSError:
        return []
    found.sort()
    return found[:MAX_BATCH_ITEMS]


def path_of_uri(uri):
    """The local path of a file:// URI; None for any other."""
    if not isinstance(uri, str) or not uri.startswith("file://"):
        return None
    parsed = urllib.parse.urlsplit(uri)
    if parsed.netloc not in ("", "localhost"):
        return None
    path = urllib.parse.unquote(parsed.path)
    return path if path.startswith("/") and "\0" not in path else None


def uri_of_path(path):
    return "file://" + urllib.parse.quote(path, safe="/")


class WatchTest:
    """Whether paths lie inside the watched folders. A folder's answer is kept with the
    directory its path named: asked again, it is worked out afresh only when the path
    now names another directory or none."""

    MAX_KEPT = 4096

    def __init__(self, folders):
        self.source = tuple(folders)
        self.folders = [f.rstrip("/") or "/" for f in folders]
        self._parents = {}

    def _inside(self, resolved):
        for folder in self.folders:
            if resolved == folder or folder == "/" or resolved.startswith(folder + "/"):
                return True
        return False

    def contains_folder(self, folder):
        try:
            st = os.stat(folder)
            ident = (st.st_dev, st.st_ino)
        except (OSError, ValueError):
            ident = None
        known = self._parents.get(folder)
        if known is not None and ident is not None and known[0] == ident:
            return known[1]
        inside = self._inside(os.path.realpath(folder))
        if ident is not None and (folder in self._parents or len(self._parents) < self.MAX_KEPT):
            self._parents[folder] = (ident, inside)
        return inside

    def contains(self, path):
        return self.contains_folder(os.path.dirname(path.rstrip("/")) or "/")


def folders_of_uris(uris):
    """The URIs' folders (each URI up to its last slash), each once."""
    first = uris[0].rpartition("/")[0] + "/"
    # Mostly all items are of one folder: that is seen in a few passes in C. Every URI
    # lies between the smallest and the largest in text order, so all start with the
    # first one's folder when those two do; then none has a slash of its own past it
    # exactly when the slashes add up.
    if (min(uris).startswith(first) and max(uris).startswith(first) and
            "".join(uris).count("/") == len(uris) * first.count("/")):
        return {first[:-1]}
    return {u.rpartition("/")[0] for u in uris}


@dataclass(frozen=True)
class MenuEntry:
    name: str
    title: str
    enabled: bool = True
    command: Command = None
    batch: str = None  # the batch file's path


def _command_entry(command):
    return MenuEntry("Ordalith::command%d" % command.ident, COMMAND_TITLE % command.name, command=command)


# The commands' entries never change; they are made once.
_COMMAND_ENTRIES = {c.ident: _command_entry(c) for c in COMMANDS.values()}


def _entry_of_command(command):
    entry = _COMMAND_ENTRIES.get(command.ident)
    return entry if entry is not None and entry.command is command else _command_entry(command)


class BatchEntries:
    """The batch entries of the last menu, kept while the batches folder and the listed
    names stay as they were: each menu then costs one stat of the folder instead of a
    listing. Any change of the folder's entries (a file added, removed or renamed over)
    moves its modification time; a folder changed in the last seconds is listed afresh
    each time, since a change in the same clock tick would leave that time as it was."""

    SETTLED_SECONDS = 2.0

    def __init__(self):
        self._key = None
        self._entries = ()

    def current(self, settings, folder=None):
        if not settings.batches:
            return ()
        folder = folder or batches_folder()
        try:
            st = os.stat(folder)
        except OSError:
            return ()
        key = (folder, st.st_dev, st.st_ino, st.st_mtime_ns, tuple(settings.batches))
        if key == self._key:
            return self._entries
        entries = tuple(MenuEntry("Ordalith::batch%d" % n, BATCH_TITLE % name, batch=path)
                        for n, (name, path) in enumerate(offered_batches(settings, folder)))
        settled = time.time() - st.st_mtime_ns / 1e9 > self.SETTLED_SECONDS
        self._key, self._entries = (key if settled else None), entries
        return entries


_batch_entries = BatchEntries()
# The watch test of the last menu's folders, kept while they stay the same.
_watch = WatchTest(())
# The last selection's URIs and their folders.
_last_folders = (None, frozenset())


def menu_entries(settings, uris, busy, batch_folder=None):
    """The context menu for the selected items: nothing unless they are local files
    inside the watched folders; while a command runs, the one disabled busy item; else
    the commands in the stored order, then the batches."""
    if not uris or not settings.folders:
        return []
    # The items' folders, each looked at once: a selection is mostly one folder's files.
    # The menu is asked for again and again for one selection; its folders are kept for
    # it (whether they are watched is still asked each time).
    global _last_folders
    if _last_folders[0] == uris:
        parents = _last_folders[1]
    else:
        try:
            parents = folders_of_uris(uris)
        except (AttributeError, TypeError):
            return []
        _last_folders = (list(uris), parents)
    global _watch
    if _watch.source != tuple(settings.folders):
        _watch = WatchTest(settings.folders)
    watch = _watch
    for parent in parents:
        path = path_of_uri(parent + "/")
        if path is None or not watch.contains_folder(path):
            return []
    if busy:
        return [MenuEntry("Ordalith::busy", BUSY_TITLE, enabled=False)]
    entries = [_entry_of_command(c) for c in settings.commands]
    entries.extend(_batch_entries.current(settings, batch_folder))
    return entries


def call_of_entry(entry, uris, target_folder=None):
    """(method, D-Bus signature, arguments) of a chosen entry; None when there is nothing
    to send (a batch with neither a target folder nor a selected item)."""
    if entry.command is not None:
        c = entry.command
        if c.ident == 3:
            return ("Slideshow", "(asb)", (list(uris), False))
        return (c.method, "(as)", (list(uris),))
    if entry.batch is not None:
        folder = target_folder
        if folder is None and uris:
            first = path_of_uri(uris[0])
            folder = os.path.dirname(first) if first else None
        if not folder:
            return None
        return ("QuickConvertFiles", "(asss)", (list(uris), uri_of_path(folder), uri_of_path(entry.batch)))
    return None


def program_path():
    """The ordalith beside this installation (prefix/bin), else the one on the PATH."""
    here = os.path.dirname(os.path.realpath(__file__))
    for candidate in (os.path.join(here, "..", "..", "..", "bin", "ordalith"),
                      os.path.join(here, "..", "..", "..", "..", "bin", "ordalith")):
        candidate = os.path.normpath(candidate)
        if os.access(candidate, os.X_OK):
            return candidate
    return "ordalith"


class Sender:
    """Sends commands to the program on the session bus and keeps the busy count. The
    busy item shows while any command runs; each command's end takes only its own share,
    so one ending does not end another's busy state."""

    def __init__(self, gio, glib, notify=None):
        self.Gio, self.GLib = gio, glib
        self.running = 0
        self._notify = notify or self.desktop_notice

    @property
    def busy(self):
        return self.running > 0

    def desktop_notice(self, reason):
        sys.stderr.write("[OD] %s: %s\n" % (FAILURE_TITLE, reason))
        try:
            bus = self.Gio.bus_get_sync(self.Gio.BusType.SESSION, None)
            bus.call("org.freedesktop.Notifications", "/org/freedesktop/Notifications",
                     "org.freedesktop.Notifications", "Notify",
                     self.GLib.Variant("(susssasa{sv}i)", ("Ordalith", 0, "", FAILURE_TITLE, reason, [], {}, -1)),
                     None, self.Gio.DBusCallFlags.NONE, 5000, None, None, None)
        except Exception:
            pass  # no notice service: the line on standard error stays

    def send(self, method, signature, arguments, done=None):
        """Sends one call; done(ok, reason) follows its answer."""
        Gio, GLib = self.Gio, self.GLib
        self.running += 1

        def finish(ok, reason):
            self.running -= 1
            if not ok:
                self._notify(reason)
            if done:
                done(ok, reason)

        def answered(connection, result, _data):
            try:
                reply = connection.call_finish(result).unpack()
                error, text = reply[-2], reply[-1]
                if error != 0:
                    finish(False, text or ("error %d" % error))
                else:
                    finish(True, "")
            except GLib.Error as e:
                finish(False, e.message)
            except Exception as e:  # a reply of another shape
                finish(False, str(e))

        try:
            bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
            # No time limit: the answer comes when the command has run over every file.
            bus.call(kODApplicationID, OBJECT_PATH, INTERFACE, method, GLib.Variant(signature, arguments),
                     None, Gio.DBusCallFlags.NONE, GLib.MAXINT, None, answered, None)
        except Exception as e:
            finish(False, str(e) or "the session bus cannot be reached")


def open_program(spawn=None):
    """Starts ordalith; a running one is brought forward by the new launch, which hands
    over to it."""
    import subprocess
    spawn = spawn or (lambda argv: subprocess.Popen(argv, stdin=subprocess.DEVNULL, start_new_session=True))
    return spawn([program_path()])


# ---- The Dolphin service menu -----------------------------------------------------------

def _desktop_exec_quote(argument):
    # The desktop entry rule: an argument with reserved characters is double-quoted with
    # its own quote, backquote, dollar and backslash escaped; the file then escapes the
    # backslashes once more.
    reserved = set(' \t\n"\'\\><~|&;$*?#()`')
    if argument and not any(ch in reserved for ch in argument):
        quoted = argument
    else:
        quoted = '"' + "".join("\\" + ch if ch in '"`$\\' else ch for ch in argument) + '"'
    return quoted.replace("\\", "\\\\").replace("%", "%%")


def _exec_prefix(python, script):
    return " ".join(_desktop_exec_quote(a) for a in (python, script))


def _service_menu_head(name, prefix, actions, condition):
    """The entry of a service menu file: an application entry that no menu lists, whose
    actions Dolphin takes into its Ordalith submenu; its own command starts the program.
    Dolphin shows it only where the condition service's method answers true for the
    selection (inside the watched folders, with something to offer there)."""
    return [
        "[Desktop Entry]",
        "Type=Application",
        "Name=" + name,
        "NoDisplay=true",
        "Exec=%s --open" % prefix,
        "MimeType=application/octet-stream;inode/directory;",
        "Actions=" + ";".join(actions) + ";",
        "X-KDE-ServiceTypes=KonqPopupMenu/Plugin",
        "X-KDE-Priority=TopLevel",
        "X-KDE-Submenu=Ordalith",
        "X-KDE-Protocols=file",
        "X-KDE-ShowIfDBusCall=%s %s %s.%s" % (MENU_CONDITION_NAME, MENU_CONDITION_PATH, MENU_CONDITION_INTERFACE,
                                              condition),
        "",
    ]


def service_menu(python, script):
    """The Dolphin service menu: one action per command, each running this file with the
    command's id and the selected URIs as separate arguments."""
    actions = ["ordalith%d" % i for i in sorted(COMMANDS)]
    prefix = _exec_prefix(python, script)
    lines = _service_menu_head("Ordalith", prefix, actions, "CommandsOffered")
    for i in sorted(COMMANDS):
        lines += [
            "[Desktop Action ordalith%d]" % i,
            "Name=" + COMMAND_TITLE % COMMANDS[i].name,
            "Icon=image-x-generic",
            "Exec=%s --command %d %%U" % (prefix, i),
            "",
        ]
    return "\n".join(lines)


def batch_menu_path(environ=os.environ):
    """The user's own Dolphin service menu of the offered batches."""
    return os.path.join(data_home(environ), "kio", "servicemenus", "ordalith-batches.desktop")


def batch_service_menu(python, script, batches):
    """The Dolphin service menu of the batches (name, path) to offer: one action each,
    running this file with the batch's file name and the selected URIs. None when there
    is nothing to offer."""
    if not batches:
        return None
    prefix = _exec_prefix(python, script)
    actions = ["ordalithbatch%d" % n for n in range(len(batches))]
    lines = _service_menu_head("Ordalith batches", prefix, actions, "BatchesOffered")
    for action, (name, _path) in zip(actions, batches):
        # A file name may hold anything but a slash and NUL: a line break would end the key.
        title = (BATCH_TITLE % name).replace("\\", "\\\\").replace("\n", "\\n").replace("\r", "\\r")
        lines += [
            "[Desktop Action %s]" % action,
            "Name=" + title,
            "Icon=image-x-generic",
            "Exec=%s --batch %s %%U" % (prefix, _desktop_exec_quote(name)),
            "",
        ]
    return "\n".join(lines)


def menu_offered(settings, uris, condition, batch_folder=None):
    """The condition service's answer: whether the selection gets the commands' menu
    ("CommandsOffered") or the batches' ("BatchesOffered"), by the same rules as the
    Nautilus menu."""
    entries = menu_entries(settings, uris, False, batch_folder)
    if condition == "CommandsOffered":
        return any(e.command is not None for e in entries)
    if condition == "BatchesOffered":
        return any(e.batch is not None for e in entries)
    return False


def menu_condition_service(python, script):
    """The session bus's activation file of the condition service (its Exec split as a
    shell splits it)."""
    return "[D-BUS Service]\nName=%s\nExec=%s\n" % (
        MENU_CONDITION_NAME, " ".join(shlex.quote(a) for a in (python, script, "--menu-condition")))


def menu_condition_service_path(environ=os.environ):
    return os.path.join(data_home(environ), "dbus-1", "services", MENU_CONDITION_NAME + ".service")


def _write_whole(target, text):
    os.makedirs(os.path.dirname(target), exist_ok=True)
    temporary = "%s.%d.tmp" % (target, os.getpid())
    with open(temporary, "w", encoding="utf-8") as f:
        f.write(text)
    os.replace(temporary, target)


def serve_menu_condition(gio, glib, idle_seconds=MENU_CONDITION_IDLE_SECONDS):
    """Answers the service menus' conditions on the session bus until a while passes
    without a question; 1 when the name is another's."""
    bus = gio.bus_get_sync(gio.BusType.SESSION, None)
    loop = glib.MainLoop()
    reader = SettingsReader()
    state = {"timer": 0, "status": 0}

    def idle():
        state["timer"] = 0
        loop.quit()
        return False

    def rearm():
        if state["timer"]:
            glib.source_remove(state["timer"])
        state["timer"] = glib.timeout_add_seconds(idle_seconds, idle)

    def called(_connection, _sender, _path, _interface, method, parameters, invocation):
        rearm()
        try:
            (uris,) = parameters.unpack()
            answer = menu_offered(reader.current(), list(uris), method)
        except Exception:  # a question of another shape: no menu
            answer = False
        invocation.return_value(glib.Variant("(b)", (bool(answer),)))

    info = gio.DBusNodeInfo.new_for_xml(MENU_CONDITION_XML)
    bus.register_object(MENU_CONDITION_PATH, info.interfaces[0], called, None, None)

    def lost(*_):
        state["status"] = 1
        loop.quit()

    gio.bus_own_name_on_connection(bus, MENU_CONDITION_NAME, gio.BusNameOwnerFlags.DO_NOT_QUEUE, None, lost)
    rearm()
    loop.run()
    return state["status"]


def write_batch_menu(python=None, script=None, environ=os.environ):
    """Writes the user's batch service menu for the stored settings (put in place whole),
    or removes it when no batch is offered. The program runs this after each change of
    the file managers' settings."""
    python = python or sys.executable
    script = script or os.path.abspath(__file__)
    target = batch_menu_path(environ)
    text = batch_service_menu(python, script, offered_batches(read_settings(settings_path(environ)),
                                                              batches_folder(environ)))
    if text is None:
        try:
            os.remove(target)
        except FileNotFoundError:
            pass
        return
    # The bus starts the service that tells Dolphin where the menu fits.
    _write_whole(menu_condition_service_path(environ), menu_condition_service(python, script))
    _write_whole(target, text)


def not_offered_reason(settings, uris, batch, name):
    """Why a service menu's command was not carried out for these items, in words the
    user can act on: Dolphin's menu is offered on every file, the program's commands only
    inside the watched folders."""
    where = "Preferences \u203a File Manager"
    if not settings.folders:
        return "no folder is watched: choose the watched folders in %s" % where
    entries = menu_entries(settings, uris, False)
    if not entries:
        return ("these items are not inside a watched folder (%s); the watched folders are set in %s"
                % (", ".join(settings.folders), where))
    if batch:
        return 'the batch "%s" is no longer offered: choose it again in %s' % (name, where)
    return "this command is no longer offered: choose it again in %s" % where


def run_command_line(argv, gio=None, glib=None):
    """The service menus' commands: "--command ID URI..." sends the command, "--batch
    NAME URI..." runs the batch of that file name, each when it is offered for those
    items (the same rules as the Nautilus menu); "--open" starts the program,
    "--service-menu PYTHON SCRIPT" prints the commands' menu file,
    "--menu-condition-service PYTHON SCRIPT" the activation file of the service that
    answers the menus' conditions, "--menu-condition" is that service, and
    "--write-batch-menu" writes the user's batch menu. The status is 0 when the command
    was carried out."""
    if len(argv) >= 1 and argv[0] == "--service-menu" and len(argv) == 3:
        sys.stdout.write(service_menu(argv[1], argv[2]))
        return 0
    if len(argv) == 3 and argv[0] == "--menu-condition-service":
        sys.stdout.write(menu_condition_service(argv[1], argv[2]))
        return 0
    if argv == ["--menu-condition"]:
        import gi
        from gi.repository import Gio, GLib
        return serve_menu_condition(Gio, GLib)
    if argv == ["--write-batch-menu"]:
        write_batch_menu()
        return 0
    if argv[:1] == ["--open"]:
        open_program()
        return 0
    if len(argv) < 2 or argv[0] not in ("--command", "--batch"):
        sys.stderr.write("usage: ordalith_filemanager.py --command ID URI... | --batch NAME URI... | --open\n")
        return 2
    if argv[0] == "--command":
        try:
            ident = int(argv[1])
        except ValueError:
            return 2
        wanted = lambda e: e.command is not None and e.command.ident == ident  # noqa: E731
    else:
        name = argv[1]
        wanted = lambda e: e.batch is not None and os.path.basename(e.batch) == name  # noqa: E731
    uris = [a if a.startswith("file://") else uri_of_path(os.path.abspath(a)) for a in argv[2:]]
    if gio is None:
        import gi
        from gi.repository import Gio as gio, GLib as glib
    sender = Sender(gio, glib)
    settings = read_settings()
    entry = next((e for e in menu_entries(settings, uris, False) if wanted(e)), None)
    if entry is None:
        sender.desktop_notice(not_offered_reason(settings, uris, argv[0] == "--batch", argv[1]))
        return 1
    loop = glib.MainLoop()
    outcome = {}

    def done(ok, reason):
        outcome["ok"] = ok
        loop.quit()

    method, signature, arguments = call_of_entry(entry, uris)
    sender.send(method, signature, arguments, done)
    if "ok" not in outcome:
        loop.run()
    return 0 if outcome.get("ok") else 1


if __name__ == "__main__":
    sys.exit(run_command_line(sys.argv[1:]))
