// The file manager extension's pane: the folders whose files get the program's commands
// in the file manager's context menu, the built-in commands offered there and the batch
// files offered there (the batch folder's entries, at most ten of them active). The
// lists go into the window's stores; OK copies them to the file managers' settings file
// and tells the extension.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Controllers/Preferences/ODPreferencesContainer.h"

class QCheckBox;
class QListWidget;
class QPushButton;

namespace od {

class ODPreferencesFinderSyncGeneralContainer : public ODPreferencesContainer {
  Q_OBJECT

 public:
  struct ODBatchInfo {
    std::string path;
    std::string displayName;  // the file name, which the extension receives
    bool active = false;
  };
  struct ODCommandInfo {
    std::uint64_t commandId = 0;
    bool active = false;
  };
  static constexpr std::size_t kMaximumActiveRows = 10;

  ODPreferencesFinderSyncGeneralContainer();

  void containerDidMoveToSuperContainer() override;
  void containerWillRemoveFromSuperContainer() override;
  void restoreToLastValues() override;
  void restoreToDefaults() override;

  const std::vector<std::string>& folders() const { return folders_; }
  const std::vector<ODBatchInfo>& batches() const { return batches_; }
  const std::vector<ODCommandInfo>& commands() const { return commands_; }
  /// Adds a watched folder; false for one already listed (or an empty path).
  bool addFolder(const std::string& path);
  void removeSelectedFolder();
  void setBatchActive(std::size_t row, bool active);
  void setCommandActive(std::uint64_t commandId, bool active);
  /// Fewer than ten rows are active: the other rows' check boxes may be used.
  bool enableAddBatchControl() const;
  bool enableAddCommandControl() const;
  /// The batch folder, made when missing; empty when it cannot be made.
  static std::string batchFolder();

  /// Answers the folder chosen for Add… (a folder panel unless replaced).
  std::function<std::optional<std::string>()> folderChooser;

 protected:
  void loadView(QWidget* view) override;

 private:
  void updateBatchList();
  void reloadViews();
  void selectAddWatchFolder();

  std::vector<std::string> folders_;
  std::vector<ODBatchInfo> batches_;
  std::vector<ODCommandInfo> commands_;
  QListWidget* folderList_ = nullptr;
  QListWidget* batchList_ = nullptr;
  QPushButton* removeButton_ = nullptr;
  std::vector<QCheckBox*> commandBoxes_;
  bool reloading_ = false;
};

void addFileManagerPaneFactory(std::map<std::string, ODPreferencesContainer::Factory>& factories);

}  // namespace od
