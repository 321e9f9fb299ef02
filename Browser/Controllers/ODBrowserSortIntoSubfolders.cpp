#include "Browser/Controllers/ODBrowserSortIntoSubfolders.h"

#include "Browser/Controllers/ODBrowserContainer.h"
#include "Browser/Controllers/ODBrowserQuickConvert.h"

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
  s.runInBackground([run, selected, kind](ProgressCallback, void*) { run(selected, kind); },
                    [shown](bool) {
                      if (quickConvertServices().folderDidChange) quickConvertServices().folderDidChange(shown);
                    });
}

}  // namespace od
