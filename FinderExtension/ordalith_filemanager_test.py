"""The file managers' menu rules through the real Nautilus 4.0 bindings, against a
program stand-in on a private session bus (run under dbus-run-session): the stored
order and titles, the busy item, which batches are offered, hostile settings files,
and the Dolphin service menu's command lines run the way Dolphin runs them."""

import os
import plistlib
import shutil
import subprocess
import sys
import time

import pytest

import gi

gi.require_version("Nautilus", "4.0")
from gi.repository import GLib, Gio, Nautilus  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import ordalith_filemanager as fm  # noqa: E402
import ordalith_nautilus  # noqa: E402

SCRIPTING_XML = """<node><interface name="com.quenbright.ordalith9">
%s</interface></node>""" % "".join(
    '<method name="%s">%s<arg type="as" direction="out"/><arg type="n" direction="out"/>'
    '<arg type="s" direction="out"/></method>' % (name, "".join('<arg type="%s" direction="in"/>' % t for t in types))
    for name, types in [("Open", ["as"]), ("OpenInBrowser", ["as"]), ("Slideshow", ["as", "b"]),
                        ("SetDateFromContent", ["as"]), ("QuarterturnByExif", ["as"]),
                        ("RenameFilesWithDialog", ["as"]), ("QuickConvertFiles", ["as", "s", "s"])])


def pump(until, seconds=10.0):
    context = GLib.MainContext.default()
    end = time.monotonic() + seconds
    while not until() and time.monotonic() < end:
        context.iteration(False)
        time.sleep(0.005)
    return until()


class Program:
    """The program's scripting object: records each call; answers at once, with an
    error, or only when told."""

    def __init__(self):
        self.bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
        self.calls, self.held = [], []
        self.error = (0, "")
        self.hold = False
        info = Gio.DBusNodeInfo.new_for_xml(SCRIPTING_XML)
        self.registration = self.bus.register_object(fm.OBJECT_PATH, info.interfaces[0], self._called, None, None)
        self.owned = False
        self.owner = Gio.bus_own_name_on_connection(self.bus, fm.kODApplicationID, Gio.BusNameOwnerFlags.NONE,
                                                    self._acquired, None)
        assert pump(lambda: self.owned)

    def _acquired(self, *_):
        self.owned = True

    def _called(self, _conn, _sender, _path, _iface, method, parameters, invocation):
        self.calls.append((method, parameters.unpack()))
        if self.hold:
            self.held.append(invocation)
        else:
            invocation.return_value(GLib.Variant("(asns)", ([],) + self.error))

    def release(self):
        for invocation in self.held:
            invocation.return_value(GLib.Variant("(asns)", ([], 0, "")))
        self.held = []

    def close(self):
        Gio.bus_unown_name(self.owner)
        self.bus.unregister_object(self.registration)


class Item:
    """What the menu provider asks of a selected Nautilus file."""

    def __init__(self, path):
        self.uri = fm.uri_of_path(path)

    def get_uri(self):
        return self.uri


@pytest.fixture
def home(tmp_path, monkeypatch):
    monkeypatch.setenv("XDG_CONFIG_HOME", str(tmp_path / "config"))
    monkeypatch.setenv("XDG_DATA_HOME", str(tmp_path / "data"))
    (tmp_path / "config" / "Ordalith").mkdir(parents=True)
    (tmp_path / "data" / "Ordalith" / "Actions").mkdir(parents=True)
    watched = tmp_path / "photos"
    (watched / "sub").mkdir(parents=True)
    return tmp_path


def write_settings(home, folders, commands, batches, fmt=plistlib.FMT_XML):
    with open(home / "config" / "Ordalith" / "FileManagerIntegration.plist", "wb") as f:
        plistlib.dump({fm.kODFinderSyncFolderList: [str(p) for p in folders], fm.kODFinderSyncCommands: commands,
                       fm.kODFinderSyncBatches: batches}, f, fmt=fmt)


def labels(items):
    return [(i.get_property("label"), i.get_property("sensitive")) for i in items]


@pytest.fixture
def program():
    p = Program()
    yield p
    p.close()


def test_menu_follows_the_stored_order_and_the_batches_present(home):
    actions = home / "data" / "Ordalith" / "Actions"
    for name in ["b.odbatch", "a.odbatch", ".hidden.odbatch", "unlisted.odbatch"] + ["n%02d" % i for i in range(25)]:
        (actions / name).write_bytes(b"x")
    (actions / "folder.odbatch").mkdir()
    (home / "outside.odbatch").write_bytes(b"x")
    os.symlink(home / "outside.odbatch", actions / "link.odbatch")
    listed = ["b.odbatch", "a.odbatch", "missing.odbatch", ".hidden.odbatch", "folder.odbatch", "link.odbatch",
              "../../outside.odbatch", "../outside.odbatch"] + ["n%02d" % i for i in range(25)]
    write_settings(home, [home / "photos"], [5, 1, 0, 7, 5, True, "2"], listed)
    provider = ordalith_nautilus.FinderSync()
    photo = home / "photos" / "sub" / "a.jpg"
    items = provider.get_file_items([Item(str(photo))])
    expected = ["Ordalith: Quarterturn depending on EXIF", "Ordalith: Open",
                "Ordalith: process with batch a.odbatch", "Ordalith: process with batch b.odbatch"]
    expected += ["Ordalith: process with batch n%02d" % i for i in range(18)]  # 20 batches in all
    assert labels(items) == [(t, True) for t in expected]

    # Outside the watched folders, or mixed with an item outside: nothing.
    assert provider.get_file_items([Item(str(home / "elsewhere.jpg"))]) == []
    assert provider.get_file_items([Item(str(photo)), Item(str(home / "elsewhere.jpg"))]) == []
    assert fm.menu_entries(fm.read_settings(), ["trash:///a.jpg"], False) == []
    # A link into the watched folder is inside it.
    os.symlink(home / "photos", home / "alias")
    assert len(provider.get_file_items([Item(str(home / "alias" / "a.jpg"))])) == len(expected)
    # The background menu starts the program: one argument vector, no shell.
    assert labels(provider.get_background_items(None)) == [("Open Ordalith", True)]
    started = []
    fm.open_program(spawn=started.append)
    assert len(started) == 1 and len(started[0]) == 1 and os.path.basename(started[0][0]) == "ordalith"


def test_hostile_settings_give_no_menu(home):
    path = home / "config" / "Ordalith" / "FileManagerIntegration.plist"
    photo = str(home / "photos" / "a.jpg")
    os.symlink(home / "loop", home / "loop")
    cases = [
        plistlib.dumps([1, 2, 3]),
        plistlib.dumps({fm.kODFinderSyncFolderList: "not a list", fm.kODFinderSyncCommands: [1]}),
        plistlib.dumps({fm.kODFinderSyncFolderList: [str(home / "loop"), "relative/photos", 5], fm.kODFinderSyncCommands: [1]}),
        plistlib.dumps({fm.kODFinderSyncFolderList: [str(home / "photos")] * 1000000, fm.kODFinderSyncCommands: [1]}),
        b"<?xml version='1.0'?><plist><dict><key>a</key>" + b"<array>" * 100000,
        b"bplist00" + b"\xff" * 64,
        b"",
    ]
    for data in cases:
        path.write_bytes(data)
        assert fm.menu_entries(fm.read_settings(), [fm.uri_of_path(photo)], False) == []
    # A list far longer than the page writes is read only in part, and quickly.
    path.write_bytes(plistlib.dumps({fm.kODFinderSyncFolderList: ["/nowhere/%d" % i for i in range(100000)] +
                                     [str(home / "photos")], fm.kODFinderSyncCommands: list(range(100000)) + [1]},
                                    fmt=plistlib.FMT_BINARY))
    assert len(fm.read_settings().folders) == fm.MAX_LIST_ENTRIES


def test_commands_reach_the_program_and_the_menu_is_busy_meanwhile(home, program):
    write_settings(home, [home / "photos"], [5, 1, 2, 3], ["q.odbatch"])
    batch = home / "data" / "Ordalith" / "Actions" / "q.odbatch"
    batch.write_bytes(b"x")
    provider = ordalith_nautilus.FinderSync()
    notices = []
    provider.sender._notify = notices.append
    odd = home / "photos" / 'it\'s "odd"\nname.jpg'
    plain = home / "photos" / "plain.jpg"
    selection = [Item(str(odd)), Item(str(plain))]

    program.hold = True
    items = provider.get_file_items(selection)
    items[0].activate()  # Quarterturn depending on EXIF
    assert pump(lambda: len(program.calls) == 1)
    assert program.calls[0] == ("QuarterturnByExif", ([fm.uri_of_path(str(odd)), fm.uri_of_path(str(plain))],))
    assert fm.path_of_uri(program.calls[0][1][0][0]) == str(odd)
    assert labels(provider.get_file_items(selection)) == [("Ordalith: operation in progress", False)]
    program.release()
    assert pump(lambda: not provider.sender.busy)
    assert len(provider.get_file_items(selection)) == 5
    program.hold = False

    items = provider.get_file_items(selection)
    for index in (1, 2, 3, 4):
        items[index].activate()
    assert pump(lambda: len(program.calls) == 5)
    uris = [fm.uri_of_path(str(odd)), fm.uri_of_path(str(plain))]
    assert program.calls[1:] == [
        ("Open", (uris,)),
        ("OpenInBrowser", (uris,)),
        ("Slideshow", (uris, False)),
        ("QuickConvertFiles", (uris, fm.uri_of_path(str(home / "photos")), fm.uri_of_path(str(batch)))),
    ]
    assert notices == []

    # A command the program refuses: the notice with the reason, and the busy state ends.
    program.error = (-1702, "Can't get input file.")
    assert pump(lambda: not provider.sender.busy)
    provider.get_file_items(selection)[0].activate()
    assert pump(lambda: notices)
    assert notices == ["Can't get input file."]
    assert not provider.sender.busy


def test_a_menu_asked_again_keeps_its_items_and_each_menu_sends_its_own_selection(home, program):
    write_settings(home, [home / "photos"], [1], [])
    provider = ordalith_nautilus.FinderSync()
    photos = home / "photos"
    selection = [Item(str(photos / "a.jpg")), Item(str(photos / "b.jpg"))]
    first = provider.get_file_items(selection)
    assert provider.get_file_items(list(selection))[0] is first[0]

    # The same files, one renamed since: the kept item sends the name it has now.
    selection[1].uri = fm.uri_of_path(str(photos / "renamed.jpg"))
    assert provider.get_file_items(selection)[0] is first[0]
    # Another selection gets items of its own; a menu still open on the first one
    # (another window) keeps sending the first one's files.
    other = provider.get_file_items([Item(str(photos / "sub" / "c.jpg"))])
    assert other[0] is not first[0]
    first[0].activate()
    other[0].activate()
    assert pump(lambda: len(program.calls) == 2)
    assert program.calls == [
        ("Open", ([fm.uri_of_path(str(photos / "a.jpg")), fm.uri_of_path(str(photos / "renamed.jpg"))],)),
        ("Open", ([fm.uri_of_path(str(photos / "sub" / "c.jpg"))],)),
    ]
    assert pump(lambda: not provider.sender.busy)

    # The same file objects moved out of the watched folder, or other commands chosen:
    # the menu follows.
    selection[0].uri = fm.uri_of_path(str(home / "elsewhere.jpg"))
    assert provider.get_file_items(selection) == []
    selection[0].uri = fm.uri_of_path(str(photos / "a.jpg"))
    write_settings(home, [home / "photos"], [2, 1], [])
    assert [label for label, _ in labels(provider.get_file_items(selection))] == [
        "Ordalith: Show in Browser", "Ordalith: Open"]


def test_an_unreachable_program_is_told_and_ends_the_busy_state(home):
    write_settings(home, [home / "photos"], [4], [])
    provider = ordalith_nautilus.FinderSync()
    notices = []
    provider.sender._notify = notices.append
    provider.get_file_items([Item(str(home / "photos" / "a.jpg"))])[0].activate()
    assert pump(lambda: notices)
    assert "com.quenbright.ordalith9" in notices[0] or "not" in notices[0].lower()
    assert not provider.sender.busy
    assert len(provider.get_file_items([Item(str(home / "photos" / "a.jpg"))])) == 1


def copied_module(tmp_path):
    """This module copied under a folder whose name needs quoting in a desktop entry."""
    script = tmp_path / "with space" / "ordalith_filemanager.py"
    script.parent.mkdir()
    shutil.copy(os.path.join(HERE, "ordalith_filemanager.py"), script)
    return script


def run_menu_action(keys, action, uris):
    """Dolphin's way: the unescaped Exec split by the desktop entry rules, %U the URIs."""
    ok, argv = GLib.shell_parse_argv(keys.get_string("Desktop Action " + action, "Exec"))
    assert ok and argv[-1] == "%U"
    process = subprocess.Popen(argv[:-1] + uris)
    assert pump(lambda: process.poll() is not None, 30)
    return process.returncode


def test_service_menu_is_valid_and_its_commands_run_as_dolphin_runs_them(home, program, tmp_path):
    script = copied_module(tmp_path)
    menu = tmp_path / "ordalith.desktop"
    menu.write_text(fm.service_menu(sys.executable, str(script)))
    assert subprocess.run(["desktop-file-validate", str(menu)], capture_output=True, text=True).stdout == ""
    write_settings(home, [home / "photos"], [5, 6], [])
    keys = GLib.KeyFile()
    keys.load_from_file(str(menu), GLib.KeyFileFlags.NONE)
    odd = str(home / "photos" / 'a "b"\n$c`.jpg')

    def run_action(ident, uris):
        return run_menu_action(keys, "ordalith%d" % ident, uris)

    assert run_action(6, [fm.uri_of_path(odd)]) == 0
    assert program.calls == [("RenameFilesWithDialog", ([fm.uri_of_path(odd)],))]
    # Not offered: another command, or items outside the watched folders; nothing is sent.
    assert run_action(1, [fm.uri_of_path(odd)]) == 1
    assert run_action(5, [fm.uri_of_path(str(home / "elsewhere.jpg"))]) == 1
    program.error = (-1702, "Can't get file.")
    assert run_action(5, [fm.uri_of_path(odd)]) == 1
    assert [c[0] for c in program.calls] == ["RenameFilesWithDialog", "QuarterturnByExif"]


def test_batch_menu_follows_the_settings_and_runs_its_batch_as_dolphin_runs_it(home, program, tmp_path, monkeypatch):
    script = copied_module(tmp_path)
    actions = home / "data" / "Ordalith" / "Actions"
    for name in ("Sharpen.batch", "Web $ize.batch", "unlisted.batch"):
        (actions / name).write_bytes(b"batch")
    write_settings(home, [home / "photos"], [], ["Sharpen.batch", "Web $ize.batch", "../escape.batch"])
    menu = home / "data" / "kio" / "servicemenus" / "ordalith-batches.desktop"
    fm.write_batch_menu(sys.executable, str(script))
    assert subprocess.run(["desktop-file-validate", str(menu)], capture_output=True, text=True).stdout == ""
    keys = GLib.KeyFile()
    keys.load_from_file(str(menu), GLib.KeyFileFlags.NONE)
    assert [keys.get_string("Desktop Action ordalithbatch%d" % n, "Name") for n in (0, 1)] == [
        fm.BATCH_TITLE % "Sharpen.batch", fm.BATCH_TITLE % "Web $ize.batch"]
    assert not keys.has_group("Desktop Action ordalithbatch2")

    photo = str(home / "photos" / "a.jpg")

    def run_action(n, uris):
        return run_menu_action(keys, "ordalithbatch%d" % n, uris)

    assert run_action(1, [fm.uri_of_path(photo)]) == 0
    assert program.calls == [("QuickConvertFiles", ([fm.uri_of_path(photo)], fm.uri_of_path(str(home / "photos")),
                                                    fm.uri_of_path(str(actions / "Web $ize.batch"))))]
    # A batch the settings no longer offer, or items outside the watched folders: nothing is sent.
    write_settings(home, [home / "photos"], [], ["Sharpen.batch"])
    assert run_action(1, [fm.uri_of_path(photo)]) == 1
    assert run_action(0, [fm.uri_of_path(str(home / "elsewhere.jpg"))]) == 1
    assert len(program.calls) == 1
    # Each refusal says what the user can do about it.
    settings = fm.read_settings()
    assert "no longer offered" in fm.not_offered_reason(settings, [fm.uri_of_path(photo)], True, "Web $ize.batch")
    outside = fm.not_offered_reason(settings, [fm.uri_of_path(str(home / "elsewhere.jpg"))], True, "Sharpen.batch")
    assert "not inside a watched folder" in outside and str(home / "photos") in outside
    assert "no folder is watched" in fm.not_offered_reason(fm.Settings(), [fm.uri_of_path(photo)], True, "x")
    # No batch offered: the menu goes.
    write_settings(home, [home / "photos"], [], [])
    fm.write_batch_menu(sys.executable, str(script))
    assert not menu.exists()


def test_dolphin_menus_show_only_where_the_condition_service_answers_true(home, tmp_path):
    script = copied_module(tmp_path)
    (home / "data" / "Ordalith" / "Actions" / "Sharpen.batch").write_bytes(b"batch")
    write_settings(home, [home / "photos"], [5], ["Sharpen.batch"])
    fm.write_batch_menu(sys.executable, str(script))
    # Each menu is for local files and asks the condition service by its own method.
    menus = {"CommandsOffered": fm.service_menu(sys.executable, str(script)),
             "BatchesOffered": (home / "data" / "kio" / "servicemenus" / "ordalith-batches.desktop").read_text()}
    for method, text in menus.items():
        keys = GLib.KeyFile()
        keys.load_from_data(text, len(text.encode()), GLib.KeyFileFlags.NONE)
        assert keys.get_string("Desktop Entry", "X-KDE-Protocols") == "file"
        assert keys.get_string("Desktop Entry", "X-KDE-ShowIfDBusCall") == "%s %s %s.%s" % (
            fm.MENU_CONDITION_NAME, fm.MENU_CONDITION_PATH, fm.MENU_CONDITION_INTERFACE, method)
    # The service as the bus starts it: the activation file written beside the menu.
    activation = GLib.KeyFile()
    activation.load_from_file(fm.menu_condition_service_path(), GLib.KeyFileFlags.NONE)
    assert activation.get_string("D-BUS Service", "Name") == fm.MENU_CONDITION_NAME
    ok, argv = GLib.shell_parse_argv(activation.get_string("D-BUS Service", "Exec"))
    assert ok and argv == [sys.executable, str(script), "--menu-condition"]
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    service = subprocess.Popen(argv)

    def owned():
        return bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
                             GLib.Variant("(s)", (fm.MENU_CONDITION_NAME,)), GLib.VariantType("(b)"),
                             Gio.DBusCallFlags.NONE, 5000, None).unpack()[0]

    def asked(method, paths):
        # Dolphin's question: the selection's URLs as a list of strings, a boolean back.
        uris = [p if "://" in p else fm.uri_of_path(p) for p in paths]
        return bus.call_sync(fm.MENU_CONDITION_NAME, fm.MENU_CONDITION_PATH, fm.MENU_CONDITION_INTERFACE, method,
                             GLib.Variant("(as)", (uris,)), GLib.VariantType("(b)"), Gio.DBusCallFlags.NONE, 5000,
                             None).unpack()[0]

    inside, deeper = str(home / "photos" / "a.jpg"), str(home / "photos" / "sub" / "b.jpg")
    outside = str(home / "elsewhere.jpg")
    try:
        assert pump(owned, 30), "the condition service took no name"
        # (settings: commands, batches, watched), selection, commands' answer, batches' answer
        cases = [
            (([5], ["Sharpen.batch"], True), [inside, deeper], True, True),
            (([5], ["Sharpen.batch"], True), [inside, outside], False, False),
            (([5], ["Sharpen.batch"], True), ["smb://host/share/a.jpg"], False, False),
            (([], ["Sharpen.batch"], True), [inside], False, True),
            (([5], [], True), [inside], True, False),
            (([5], ["Sharpen.batch"], False), [inside], False, False),
        ]
        for (commands, batches, watched), paths, want_commands, want_batches in cases:
            write_settings(home, [home / "photos"] if watched else [], commands, batches)
            # The service reads the settings again when the file changed.
            os.utime(home / "config" / "Ordalith" / "FileManagerIntegration.plist",
                     ns=(time.time_ns(), time.time_ns() + len(cases) * 10**9))
            got = (asked("CommandsOffered", paths), asked("BatchesOffered", paths))
            assert got == (want_commands, want_batches), (commands, batches, watched, paths, got)
    finally:
        service.terminate()
        service.wait(10)


@pytest.mark.parametrize("uris, folders", [
    (["file:///a/b/c", "file:///a/b/d"], {"file:///a/b"}),
    (["file:///a/b/c", "file:///a/b/x/d"], {"file:///a/b", "file:///a/b/x"}),
    (["file:///a/b/x/d", "file:///a/b/c"], {"file:///a/b", "file:///a/b/x"}),
    (["file:///a/b/c", "file:///z/file:///a/b/c"], {"file:///a/b", "file:///z/file:///a/b"}),
    (["file:///a/b/c\nfile:///a/b/d"], {"file:///a/b/c\nfile:///a/b"}),
    (["file:///a/b/c", "file:///a/b/d\nfile:///a/b/e"], {"file:///a/b", "file:///a/b/d\nfile:///a/b"}),
    (["file:///a/b/c", "file:///a/a/x"], {"file:///a/b", "file:///a/a"}),
    (["file:///a/b/a", "file:///a/b/m/x", "file:///a/b/z"], {"file:///a/b", "file:///a/b/m"}),
])
def test_the_folders_of_a_selection(uris, folders):
    assert fm.folders_of_uris(uris) == folders


def test_later_menus_follow_the_batches_folder_and_retargeted_links(home):
    actions = home / "data" / "Ordalith" / "Actions"
    (actions / "a.odbatch").write_bytes(b"x")
    write_settings(home, [home / "photos"], [1], ["a.odbatch", "b.odbatch"])
    settled = time.time() - 3600
    os.utime(actions, (settled, settled))
    (home / "other").mkdir()
    os.symlink(home / "photos", home / "alias")
    provider = ordalith_nautilus.FinderSync()
    selection = [Item(str(home / "alias" / "a.jpg"))]

    def titles():
        return [label for label, _ in labels(provider.get_file_items(selection))]

    batch = "Ordalith: process with batch %s"
    assert titles() == ["Ordalith: Open", batch % "a.odbatch"]
    assert titles() == ["Ordalith: Open", batch % "a.odbatch"]
    # A batch saved, another removed, in a folder that had long been as it was.
    (actions / "b.odbatch").write_bytes(b"x")
    (actions / "a.odbatch").unlink()
    assert titles() == ["Ordalith: Open", batch % "b.odbatch"]
    # The link now leads out of the watched folder: no menu.
    os.unlink(home / "alias")
    os.symlink(home / "other", home / "alias")
    assert titles() == []


class Folder:
    """A folder as Nautilus asks the info provider about it."""

    def __init__(self, path):
        self.uri = fm.uri_of_path(path)
        self.emblems, self.invalidated = [], 0

    def get_uri(self):
        return self.uri

    def get_uri_scheme(self):
        return "file"

    def is_directory(self):
        return True

    def add_emblem(self, name):
        self.emblems.append(name)

    def invalidate_extension_info(self):
        self.invalidated += 1


def test_watched_folders_carry_the_emblem_and_follow_the_signal(home):
    other = home / "other"
    other.mkdir()
    write_settings(home, [home / "photos"], [1], [])
    provider = ordalith_nautilus.FinderSync()
    photos, elsewhere = Folder(str(home / "photos")), Folder(str(other))
    for folder in (photos, elsewhere):
        assert provider.update_file_info(folder) == Nautilus.OperationResult.COMPLETE
    assert (photos.emblems, elsewhere.emblems) == ([ordalith_nautilus.WATCHED_EMBLEM], [])

    # The page's OK: the file replaced, then the signal; both folders asked again.
    write_settings(home, [other], [1], [])
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    bus.emit_signal(None, fm.INTEGRATION_PATH, fm.INTEGRATION_INTERFACE, fm.kODFinderSyncFolderListChangedNotification,
                    None)
    assert pump(lambda: photos.invalidated and elsewhere.invalidated)
    assert provider.folderList == [os.path.realpath(other)]
    assert provider.directoryURLs == {fm.uri_of_path(os.path.realpath(other))}
