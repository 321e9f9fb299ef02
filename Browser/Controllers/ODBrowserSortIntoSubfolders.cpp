#include "Browser/Controllers/ODBrowserSortIntoSubfolders.h"

#include "Browser/Controllers/ODBrowserContainer.h"
#include "Browser/Controllers/ODBrowserQuickConvert.h"
#include "Browser/Controllers/ODBrowserRenameSelection.h"
#include "Browser/FileOperations/ODBrowserItemActions.h"

#include <memory>

namespace od {

namespace {

ODSortIntoSubfoldersServices& installedSortServices() {
  static ODSortIntoSubfoldersServices* installed = new ODSortIntoSubfoldersServices();
  return *installed;
}

}  // namespace

void installSortIntoSubfoldersServices(ODSortIntoSubfoldersServices services) {
  installedSortServices() = std::move(services);
}

void sortSelectedIntoSubfolders(ODBrowserContainer& container, const std::vector<std::string>& selected,
                                ODSubfolderSort sort) {
  const ODQuickConvertServices& s = quickConvertServices();
  const std::optional<std::string> folder = container.currentAvailableFolderPath();
  auto run = installedSortServices().sort;
  if (selected.empty() || !folder || !run || !s.runInBackground) return;
  const std::string shown = *folder;
  const int kind = int(sort);
  // The files' places before the sort: the moves it makes become one undoable step.
  auto before = std::make_shared<const ODItemsPlacement>(ODItemsPlacement::ofFolders(foldersOfPaths(selected), 3));
  s.runInBackground([run, selected, kind](ProgressCallback, void*) { run(selected, kind); },
                    [shown, before](bool) {
                      registerMovesOfCommand(*before, false);
                      if (quickConvertServices().folderDidChange) quickConvertServices().folderDidChange(shown);
                    });
}

}  // namespace od
