#include "Browser/Controllers/ODBrowserRenameSelection.h"

#include <algorithm>
#include <memory>

#include "Backend/Formats/Open/SelectionPictures.h"
#include "Backend/Utils/HostServices.h"
#include "Backend/Utils/ODProgressListener.h"
#include "Backend/Utils/StringLists/Localization.h"
#include "Browser/Controllers/ODBrowserContainer.h"
#include "Browser/Controllers/ODBrowserQuickConvert.h"
#include "Browser/FileOperations/ODBrowserItemActions.h"
#include "Browser/FileOperations/ODFileSystemBridge.h"
#include "Browser/FileSystemModel/FileOperationTexts.h"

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

std::vector<std::string> foldersOfPaths(const std::vector<std::string>& paths) {
  std::vector<std::string> folders;
  for (const std::string& path : paths)
    if (std::find(folders.begin(), folders.end(), parentPath(path)) == folders.end()) folders.push_back(parentPath(path));
  return folders;
}

void registerMovesOfCommand(const ODItemsPlacement& before, bool renamed) {
  ODItemsPlacement::Changes changes = before.changesSince();
  if (changes.moves.empty()) return;
  const long long count = (long long)changes.moves.size();
  const std::string name = renamed ? (count == 1 ? localized("Rename File") : localizedFormat("Rename %ld Files", {count}))
                                   : (count == 1 ? localized("Sort File into Subfolders")
                                                 : localizedFormat("Sort %ld Files into Subfolders", {count}));
  ODBrowserActionsController::sharedController()->performAction(std::make_shared<ODBrowserMoveItemsAction>(
      std::move(changes.moves), std::move(changes.madeFolders), name));
}

void installRenameSelectionServices(ODRenameSelectionServices services) {
  installedRenameServices() = std::move(services);
}

const ODRenameSelectionServices& renameSelectionServices() { return installedRenameServices(); }

std::vector<std::string> renameSelectionPaths(std::vector<std::string> selected) {
  ODFileSystemBridge::filterSidecarFiles(&selected);
  return selected;
}

void renameSelectedFiles(ODBrowserContainer& container, const std::vector<std::string>& selected) {
  const std::optional<std::string> folder = container.currentAvailableFolderPath();
  if (folder && renameFilesOfFolder(*folder, selected) == ODRenameStart::busy) tellUserIfProgressListenerIsBusy();
}

ODRenameStart renameFilesOfFolder(const std::string& shownFolder, const std::vector<std::string>& selected) {
  const ODRenameSelectionServices& r = renameSelectionServices();
  const ODQuickConvertServices& s = quickConvertServices();
  const std::optional<std::string> folder = shownFolder.empty() ? std::nullopt : std::optional(shownFolder);
  if (selected.empty() || !folder || !r.rename || !s.runInBackground) return ODRenameStart::nothing;
  if (r.runRenameDialog && !r.runRenameDialog(selected)) return ODRenameStart::cancelled;
  const std::vector<std::string> paths = renameSelectionPaths(selected);
  if (paths.empty()) return ODRenameStart::nothing;
  // The listener runs one job at a time; the caller says so its own way.
  if (ODProgressListener::sharedInstance().inUse()) return ODRenameStart::busy;
  const std::string source = *folder;
  auto rename = r.rename;
  // Where the files stand now: what the engine renamed becomes one step of the Undo menu.
  auto before = std::make_shared<const ODItemsPlacement>(ODItemsPlacement::ofFolders(foldersOfPaths(paths), 0));
  // Entries that reach one file (a link and its target) rename it once: which they are is
  // read on the worker, and told in one notice at the end.
  auto same = std::make_shared<std::string>();
  s.runInBackground(
      [rename, paths, source, same](ProgressCallback callback, void* context) {
        // A link is renamed as a link; one whose file was renamed too is kept reaching it.
        LeftOutFiles twice;
        const SelectionLinks links(paths);
        const std::vector<std::string> distinct =
            distinctSelectionFiles(SelectionLinks::filesBeforeLinks(paths), &twice);
        std::string failures;
        rename(distinct, source, callback, context, &failures);
        links.mend(&twice);
        *same = twice.notice();
        // What the engine could not rename is said in the same notice.
        if (!failures.empty()) *same = failures + (same->empty() ? "" : "\n" + *same);
      },
      [source, before, same](bool stopped) {
        // A stopped run renamed some of the files: those are undone together too.
        registerMovesOfCommand(*before, true);
        const ODQuickConvertServices& done = quickConvertServices();
        if (!stopped && done.notify)
          done.notify(getLocalizedString("Conversion"), getLocalizedString("Rename"),
                      fillRenamePattern(getLocalizedString("Selected files in \"%@\" have been converted"), source));
        if (done.folderDidChange) done.folderDidChange(source);
        if (renameSelectionServices().raiseWindow) renameSelectionServices().raiseWindow();
        if (!same->empty() && hostServices().alert) {
          HostAlert notice;
          notice.message = *same;
          notice.buttons = {getLocalizedString("OK")};
          hostServices().alert(notice);
        }
      });
  return ODRenameStart::started;
}

}  // namespace od
