"""The Nautilus context menu for 1,000 selected files in a watched folder, beside reading
the settings file alone with plistlib, side by side in one process: one read of the file is
what a menu would cost that looked at the settings afresh (the menu parses them again
only when the file changed). The settings are as the preferences write them (XML, five
watched folders, six commands, ten batches present in the batches folder); the menu is
built through the real Nautilus 4.0 bindings.

    /usr/bin/python3 bench/FileManagerMenu_bench.py [files] [rounds]

Prints the median of each and their ratio (the goal: at most 2)."""

import os
import plistlib
import statistics
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "FinderExtension"))


def main():
    files = int(sys.argv[1]) if len(sys.argv) > 1 else 1000
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 200
    with tempfile.TemporaryDirectory(prefix="od-fm-bench-") as root:
        os.environ["XDG_CONFIG_HOME"] = os.path.join(root, "config")
        os.environ["XDG_DATA_HOME"] = os.path.join(root, "data")
        import ordalith_filemanager as fm
        import ordalith_nautilus
        os.makedirs(os.path.dirname(fm.settings_path()))
        os.makedirs(fm.batches_folder())
        folders = [os.path.join(root, "photos%d" % i) for i in range(5)]
        for f in folders:
            os.makedirs(f)
        batches = ["batch %d.odbatch" % i for i in range(10)]
        for b in batches:
            open(os.path.join(fm.batches_folder(), b), "wb").close()
        # The batches were saved long before the menu is asked for, as a user's are (a
        # folder changed in the last seconds is listed afresh at every menu).
        saved = time.time() - 3600
        os.utime(fm.batches_folder(), (saved, saved))
        with open(fm.settings_path(), "wb") as f:
            plistlib.dump({fm.kODFinderSyncFolderList: folders, fm.kODFinderSyncCommands: [5, 1, 2, 3, 4, 6],
                           fm.kODFinderSyncBatches: batches}, f)

        class Item:
            def __init__(self, path):
                self.uri = fm.uri_of_path(path)

            def get_uri(self):
                return self.uri

        selection = [Item(os.path.join(folders[2], "IMG_%05d.JPG" % i)) for i in range(files)]
        provider = ordalith_nautilus.FinderSync()
        assert len(provider.get_file_items(selection)) == 16

        def read_alone():
            with open(fm.settings_path(), "rb") as f:
                plistlib.load(f)

        def menu():
            provider.get_file_items(selection)

        timings = {"plistlib read": [], "menu for %d files" % files: []}
        for _ in range(rounds):
            for name, run in zip(timings, (read_alone, menu)):
                start = time.perf_counter()
                run()
                timings[name].append(time.perf_counter() - start)
        medians = {name: statistics.median(t) for name, t in timings.items()}
        for name, m in medians.items():
            print("%-22s %8.1f us" % (name, m * 1e6))
        a, b = medians.values()
        print("ratio %.2f" % (b / a))


if __name__ == "__main__":
    main()
