#include "Browser/Controllers/ODBrowserRenameSelection.h"

#include <memory>

#include "Backend/Utils/StringLists/Localization.h"
#include "Browser/Controllers/ODBrowserContainer.h"
#include "Browser/Controllers/ODBrowserQuickConvert.h"
#include "Browser/FileOperations/ODFileSystemBridge.h"

namespace od {

namespace {

ODRenameSelectionServices& installedRenameServices() {
  static ODRenameSelectionServices* installed = new ODRenameSelectionServices();
  return *installed;
}

std::string fillRenamePattern(std::string pattern, const std::string& value) {
  const std::size_t at = pattern.find("%@");
  if (at != std::string::npos) pattern.replace(at, 2, value);
  return pattern;
}

}  // namespace

void installRenameSelectionServices(ODRenameSelectionServices services) {
  installedRenameServices() = std::move(services);
}

const ODRenameSelectionServices& renameSelectionServices() { return installedRenameServices(); }

std::vector<std::string> renameSelectionPaths(std::vector<std::string> selected) {
  ODFileSystemBridge::filterSidecarFiles(&selected);
  return selected;
}

void renameSelectedFiles(ODBrowserContainer& container, const std::vector<std::string>& selected) {
  const ODRenameSelectionServices& r = renameSelectionServices();
  const ODQuickConvertServices& s = quickConvertServices();
  const std::optional<std::string> folder = container.currentAvailableFolderPath();
  if (selected.empty() || !folder || !r.rename || !s.runInBackground) return;
  if (r.runRenameDialog && !r.runRenameDialog(selected)) return;
  const std::vector<std::string> paths = renameSelectionPaths(selected);
  const std::string source = *folder;
  auto rename = r.rename;
  s.runInBackground(
      [rename, paths, source](ProgressCallback callback, void* context) { rename(paths, source, callback, context); },
      [source](bool stopped) {
        const ODQuickConvertServices& done = quickConvertServices();
        if (!stopped && done.notify)
          done.notify(getLocalizedString("Conversion"), getLocalizedString("Rename"),
                      fillRenamePattern(getLocalizedString("Selected files in \"%@\" have been converted"), source));
        if (done.folderDidChange) done.folderDidChange(source);
        if (renameSelectionServices().raiseWindow) renameSelectionServices().raiseWindow();
      });
}

}  // namespace od
