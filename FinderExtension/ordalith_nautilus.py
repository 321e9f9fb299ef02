"""Ordalith in Nautilus: the commands and batches chosen in Ordalith's preferences on the
context menu of files inside the watched folders, "Open Ordalith" on the folder
background's menu, and an emblem on each watched folder. The rules are in
ordalith_filemanager; this file is the file manager's side of them."""

import os
import sys

import gi

gi.require_version("Nautilus", "4.0")
from gi.repository import GLib, GObject, Gio, Nautilus  # noqa: E402

_HERE = os.path.dirname(os.path.realpath(__file__))
for _folder in (os.path.join(_HERE, "..", "..", "ordalith", "filemanager"), _HERE):
    _folder = os.path.normpath(_folder)
    if os.path.isfile(os.path.join(_folder, "ordalith_filemanager.py")) and _folder not in sys.path:
        sys.path.insert(0, _folder)
        break

import ordalith_filemanager as fm  # noqa: E402

WATCHED_EMBLEM = "emblem-photos"


class _Selection:
    """The URIs a menu's items send: the selection's as they were when last asked."""

    __slots__ = ("uris",)

    def __init__(self, uris):
        self.uris = uris


class _KeptMenu:
    """The items of the last context menu with what they were made for: the entries and
    the selected files (the file manager keeps one object per file). The items' handlers
    hold only the selection, not this, so that no item refers back to itself."""

    __slots__ = ("entries", "files", "selection", "items")

    def __init__(self, entries, files, uris):
        self.entries, self.files, self.selection, self.items = entries, files, _Selection(uris), []


class FinderSync(GObject.GObject, Nautilus.MenuProvider, Nautilus.InfoProvider):
    toolbarItemName = "Ordalith"
    toolbarItemToolTip = "Ordalith: Use Ordalith specific features."
    toolbarItemImage = "image-x-generic"

    def __init__(self):
        super().__init__()
        self.sender = fm.Sender(Gio, GLib)
        self.appGroupContainerURL = os.path.dirname(fm.settings_path())
        self.reader = fm.SettingsReader()
        self.settings = self.reader.current()
        self._shown_folders = {}  # path -> FileInfo of folders given an emblem or asked about
        self._subscription = None
        self._kept_menu = None
        try:
            bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
            self._subscription = bus.signal_subscribe(
                None, fm.INTEGRATION_INTERFACE, fm.kODFinderSyncFolderListChangedNotification, fm.INTEGRATION_PATH, None,
                Gio.DBusSignalFlags.NONE, self._folder_list_changed, None)
        except GLib.Error:
            pass  # no session bus: the lists are read at each menu all the same

    @property
    def busyFlag(self):
        return self.sender.busy

    @property
    def folderList(self):
        return self.settings.folders

    @property
    def directoryURLs(self):
        return {fm.uri_of_path(p) for p in self.settings.folders}

    # The settings changed: the watched folders' emblems follow.
    def _folder_list_changed(self, *_args):
        before = set(self.settings.folders)
        self.settings = self.reader.current()
        for path in before.symmetric_difference(self.settings.folders):
            info = self._shown_folders.get(path)
            if info is not None:
                info.invalidate_extension_info()

    def update_file_info(self, file):
        if file.get_uri_scheme() != "file" or not file.is_directory():
            return Nautilus.OperationResult.COMPLETE
        path = fm.path_of_uri(file.get_uri())
        if path is None:
            return Nautilus.OperationResult.COMPLETE
        resolved = os.path.realpath(path)
        if len(self._shown_folders) < 4096:
            self._shown_folders[resolved] = file
        if resolved in self.settings.folders:
            file.add_emblem(WATCHED_EMBLEM)
        return Nautilus.OperationResult.COMPLETE

    def get_file_items(self, files):
        # The lists as they stand now: the page may have changed them since.
        self.settings = self.reader.current()
        uris = [f.get_uri() for f in files]
        entries = fm.menu_entries(self.settings, uris, self.busyFlag)
        # Asked again for the same files (each right click asks) while the menu would
        # be the same, the items made last time are given again: making and wiring them
        # is most of a menu's cost. They act on the selection of the latest menu, whose
        # names may have changed since the items were made.
        kept = self._kept_menu
        if kept is not None and kept.entries == entries and kept.files == files:
            kept.selection.uris = uris
            return list(kept.items)
        if not entries:
            self._kept_menu = None
            return []
        kept = _KeptMenu(entries, list(files), uris)
        for entry in entries:
            item = Nautilus.MenuItem(name=entry.name, label=entry.title)
            if not entry.enabled:
                item.set_property("sensitive", False)
            else:
                item.connect("activate", self._activate, entry, kept.selection)
            kept.items.append(item)
        self._kept_menu = kept
        return list(kept.items)

    def get_background_items(self, current_folder):
        item = Nautilus.MenuItem(name="Ordalith::open", label=fm.OPEN_PROGRAM_TITLE, tip=self.toolbarItemToolTip,
                                 icon=self.toolbarItemImage)
        item.connect("activate", self._open_program)
        return [item]

    def _activate(self, _item, entry, selection):
        call = fm.call_of_entry(entry, selection.uris)
        if call is not None:
            self.sender.send(*call)

    def _open_program(self, _item):
        try:
            fm.open_program()
        except OSError as e:
            self.sender.desktop_notice(str(e))
