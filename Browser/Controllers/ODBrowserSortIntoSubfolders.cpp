/*
 * Runs a sort of the selected files into subfolders as a background job and updates the browser
 * afterwards. The command filters the selection, picks the installed service for the kind of sort
 * and records where the files stand, all before the job starts. The job calls that service on the
 * worker; the completion then registers the moves for Undo, has the folder refreshed and shows any
 * text the sort left in the shared notice.
 */
#include "Browser/Controllers/ODBrowserSortIntoSubfolders.h"

#include "Browser/Controllers/ODBrowserContainer.h"
#include "Browser/Controllers/ODBrowserQuickConvert.h"
#include "Browser/Controllers/ODBrowserRenameSelection.h"
#include "Browser/FileOperations/ODBrowserItemActions.h"

#include <filesystem>
#include <memory>

#include "Backend/Utils/Files/ODFileManagerExtensions.h"
#include "Backend/Utils/HostServices.h"

namespace od {

namespace {

// Created on first use and never deleted, so it stays valid even while other statics are destroyed
// at exit.
ODSortIntoSubfoldersServices& installedSortServices() {
  static ODSortIntoSubfoldersServices* installed = new ODSortIntoSubfoldersServices();
  return *installed;
}

}  // namespace

void installSortIntoSubfoldersServices(ODSortIntoSubfoldersServices services) {
  installedSortServices() = std::move(services);
}

std::vector<std::string> filesToSortIntoSubfolders(const std::vector<std::string>& selected) {
  std::vector<std::string> files;
  for (const std::string& path : selected) {
    // Folders and hidden files stay; any other entry goes to the sort, which names what
    // it cannot move (a dangling link, a pipe) rather than leaving it out unsaid.
    std::error_code ec;
    // symlink_status looks at the link itself and status at its target, so a link whose target is
    // gone passes both tests. The error_code overloads report a failure without throwing.
    const bool dangling = std::filesystem::is_symlink(std::filesystem::symlink_status(path, ec)) &&
                          !std::filesystem::exists(std::filesystem::status(path, ec));
    // is_directory follows links, so a link to a folder is left out just as the folder is.
    if (dangling || (!std::filesystem::is_directory(path, ec) && isFileVisibleAtPath(path))) files.push_back(path);
  }
  return files;
}

void sortSelectedIntoSubfolders(ODBrowserContainer& container, const std::vector<std::string>& chosen,
                                ODSubfolderSort sort) {
  const ODQuickConvertServices& s = quickConvertServices();
  const std::optional<std::string> folder = container.currentAvailableFolderPath();
  const std::vector<std::string> selected = filesToSortIntoSubfolders(chosen);
  const ODSortIntoSubfoldersServices& services = installedSortServices();
  std::function<void(const std::vector<std::string>&, ProgressCallback, void*)> run;
  // Held by both closures, so it outlives this call: the worker fills it and the completion reads
  // it. The QR sort is not given it, so there it stays empty.
  auto notice = std::make_shared<std::string>();
  if (sort == ODSubfolderSort::byQRCode) {
    run = services.sortByQRCode;
  } else if (services.sort) {
    run = [sortFiles = services.sort, kind = int(sort), notice](const std::vector<std::string>& files, ProgressCallback,
                                                                  void*) { sortFiles(files, kind, notice.get()); };
  }
  // A service that is not installed leaves run empty for either kind of sort, so this one test
  // covers both.
  if (selected.empty() || !folder || !run || !s.runInBackground) return;
  const std::string shown = *folder;
  // The files' places before the sort: the moves it makes become one undoable step.
  auto before = std::make_shared<const ODItemsPlacement>(ODItemsPlacement::ofFolders(foldersOfPaths(selected), 3));
  s.runInBackground([run, selected](ProgressCallback callback, void* context) { run(selected, callback, context); },
                    [shown, before, notice](bool) {
                      // The completion's flag is ignored, so files moved before a stop can be
                      // undone too.
                      registerMovesOfCommand(*before, false);
                      if (quickConvertServices().folderDidChange) quickConvertServices().folderDidChange(shown);
                      // The files that stayed, each named with its reason, in one notice.
                      if (!notice->empty()) {
                        HostAlert alert;
                        alert.message = *notice;
                        alert.buttons = {"OK"};
                        hostServices().alert(alert);
                      }
                    });
}

}  // namespace od
