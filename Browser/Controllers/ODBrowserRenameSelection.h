// Renaming the selected files by pattern: the rename dialog over the selection, then the
// batch engine's rename action on the selected files (raw files' sidecar companions
// left to the engine, which renames them with their raw file) in the background with a
// progress window and a Stop button; at the end a notification (unless stopped), the
// folder refreshed and the window brought to the front.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "Backend/Utils/ProgressReporter.h"

namespace od {

class ODBrowserContainer;

struct ODRenameSelectionServices {
  /// The rename dialog over the selected files; false when cancelled.
  std::function<bool(const std::vector<std::string>& selectedFiles)> runRenameDialog;
  /// The engine's rename of the files in the folder (on the worker thread); false when
  /// nothing was renamed. Each file the engine could not rename is a sentence of the
  /// notice, a line each.
  std::function<bool(const std::vector<std::string>& paths, const std::string& folder, ProgressCallback callback,
                     void* callbackContext, std::string* notice)>
      rename;
  /// Brings the browser window to the front.
  std::function<void()> raiseWindow;
};

void installRenameSelectionServices(ODRenameSelectionServices services);
const ODRenameSelectionServices& renameSelectionServices();

/// The paths handed to the engine: the selection's order, companions of raw files dropped.
std::vector<std::string> renameSelectionPaths(std::vector<std::string> selected);

class ODItemsPlacement;

/// The folders that hold the paths, each once, in the paths' order.
std::vector<std::string> foldersOfPaths(const std::vector<std::string>& paths);
/// Registers what a command did to the files recorded before it (renamed = a rename by
/// pattern, else a sort into subfolders) as one undoable step of the browser's Undo
/// menu, named by the files' count; nothing when no file moved.
void registerMovesOfCommand(const ODItemsPlacement& before, bool renamed);

/// The command over the selected paths (the current view's, or the drop area's when
/// started from the drop area's menu), in their order.
void renameSelectedFiles(ODBrowserContainer& container, const std::vector<std::string>& selected);
/// How the command over a script's files went: the rename job started (and, the start
/// waiting for it, ended), the dialog cancelled (or ended without being shown), nothing
/// to do (no files left, no engine), or refused because the progress listener runs
/// another job.
enum class ODRenameStart { started, cancelled, nothing, busy };
/// The same over files of the folder that no browser shows (a script's); a busy
/// listener is not told to the user here.
ODRenameStart renameFilesOfFolder(const std::string& folder, const std::vector<std::string>& selected);

}  // namespace od
