// The commands a browser item view runs on its selection and its shown folder: trashing
// (with the locked-file report and the optional question), a new folder, copies, moves
// and aliases into a folder chosen in a panel or into the shown folder, opening, "open
// with", going up, refreshing, labels and ratings. The view never changes a file itself:
// every change is an undoable browser action of the shared actions controller; the view
// decides what to hand over and asks the user where a command needs an answer (the
// alerts through the host services, the folder panel through an installable runner).
//
// After trashing, the selection moves on to the item after the last one that was
// selected (the concrete view selects it). Main thread only.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Browser/Views/ODBrowserDragDropRules.h"
#include "Browser/Views/ODBrowserViewCore.h"

class QFileDialog;
class QWidget;

namespace od {

/// What the file commands ask of the application around the view.
struct ODBrowserViewFileCommandServices {
  /// Runs the folder panel modally and answers whether the user chose a folder;
  /// default: the panel's own modal loop.
  std::function<bool(QFileDialog& panel)> runFolderPanel;
  /// The path of the application chosen for "open with" (a program or a desktop entry);
  /// empty when none is chosen, which is the default.
  std::function<std::string()> openWithApplicationPath;
  /// Opens the preferences window, on the pane of the class when one is named; none
  /// leaves the commands that open it disabled.
  std::function<void(const std::string& containerClass)> showPreferences;
};
const ODBrowserViewFileCommandServices& browserViewFileCommandServices();
/// Members left empty keep their defaults.
void installBrowserViewFileCommandServices(ODBrowserViewFileCommandServices services);

/// The program's folder panel: one folder, no files, new folders allowed, opened at
/// startFolder when one is given, run through the services' runFolderPanel. The chosen
/// folder, or none when the panel was cancelled.
std::optional<std::string> chooseFolderInPanel(const std::string& title, const std::string& startFolder = {},
                                               QWidget* parent = nullptr);

class ODBrowserViewFileCommands {
 public:
  explicit ODBrowserViewFileCommands(ODBrowserViewCore& view);

  /// The paths of the selected items that are real files or folders (neither logical
  /// nor camera items), in view order: the drag source's list.
  std::vector<std::string> fileList() const { return lists_.fileList(); }

  // ---- Trash -----------------------------------------------------------------------------
  /// The menu command and the Delete command: only while the view can trash.
  void trashSelectedItems();
  /// Trashes the selection's files; then the item after the last selected one becomes
  /// the only selection.
  void executeTrashSelectedItems();
  /// Reports locked paths (and leaves them), asks when "ODBrowserAskDeletion" is on and
  /// trashes the rest; NO when nothing was handed to the Trash.
  bool trashFiles(const std::vector<std::string>& paths);

  // ---- New folder ------------------------------------------------------------------------
  /// A new untitled folder in the shown folder; its path, or none when it failed.
  std::optional<std::string> makeNewFolder();
  /// The shown folder's path with its first free "untitled folder" name.
  std::string vacantFolderPath() const;
  /// The shown folder's path; empty without one.
  std::string shownFolderPath() const;
  /// A folder of that name in the shown folder, then the selection's files moved into it
  /// (action 1) or copied there (2); any other action only makes the folder.
  bool makeNewFolderWithSelection(const std::string& name, long action, bool showNewLocation);
  /// The one selected folder's path; empty unless exactly one real folder is selected.
  std::string selectedFolderPath() const;
  /// Renames the folder, undoably.
  bool renameFolder(const std::string& oldPath, const std::string& newPath);

  // ---- Copies, moves and aliases ----------------------------------------------------------
  /// The selection's files into the folder; rename gives clashing names new ones.
  bool moveSelectedItemsToPath(const std::string& folder, bool rename);
  bool copySelectedItemsToPath(const std::string& folder, bool rename);
  bool makeAliasesToSelectedItemAtPath(const std::string& folder, bool rename);
  /// Asks for a folder in a panel and copies or moves the selection's files into it.
  void copyMainAreaToIfSelected();
  void moveMainAreaToIfSelected();
  /// Copies or aliases of the selection's files beside them, in a writable real folder.
  void duplicateSelectedItems();
  void makeAliasSelectedItems();

  // ---- Opening and navigation ---------------------------------------------------------------
  /// Hands the file items among these (folders and other items left out) to the
  /// delegate to open.
  void openFiles(const std::vector<ODItem::Ptr>& items);
  /// Starts the chosen "open with" application with the selected items' resolved paths
  /// as its arguments (never through a shell).
  void openWithOpenWithApp();
  void moveToEnclosingFolder();
  /// Reads the shown folder again, its cached previews dropped.
  void refreshList();

  // ---- Labels and ratings -------------------------------------------------------------------
  /// The label (0 to 7) or rating (0 to 5) for every selected item; nothing without a
  /// selection.
  void setLabelForSelectedItems(long label);
  void setRatingForSelectedItems(long rating);

 private:
  std::vector<std::string> selectedResolvedPaths() const;
  bool selectionHasCameraOrServiceItems() const;
  bool shownFolderTakesCopies() const;
  void copyOrMoveThroughPanel(bool move);
  void selectItemFollowing(std::int64_t lastSelected);

  ODBrowserViewCore& view_;
  /// The selection's lists as the drag source makes them.
  ODBrowserDragDrop lists_{view_};
};

}  // namespace od
