// The windows of watched-folder conversion: the preset manager (the list of presets,
// the switch that starts and stops watching, the way to the log), the preset editor
// (folders, save format and options, the batch functions) and the log window. The
// manager works on copies and hands its list to the store after every change; the
// editor works on a copy of one preset that replaces the listed one on OK.
#pragma once

#include <memory>
#include <cstdint>
#include <string>
#include <vector>

#include <QDialog>
#include <QWidget>

#include "Batch/AutoConvert/ODAutoConvertPreset.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;
class QToolButton;

namespace od {

/// The interface's answers for watched-folder conversion: the save-option defaults of
/// presets, the logind idle inhibitor while a run lasts, and the log window's text.
/// Called once at start.
void installAutoConvertInterface();
/// Starts watching with the stored presets (launch, when the user switched it on).
void startAutoConvertAtLaunch();
/// Stops watching at quit, when it was switched on.
void stopAutoConvertAtQuit();

class ODAutoConvertProgressController : public QWidget {
  Q_OBJECT
 public:
  static ODAutoConvertProgressController& sharedController();
  void showLog();
  QPlainTextEdit* logView() const { return logView_; }

 private:
  ODAutoConvertProgressController();
  QPlainTextEdit* logView_ = nullptr;
};

class ODAutoConvertPresetEditDialog : public QDialog {
  Q_OBJECT
 public:
  ODAutoConvertPresetEditDialog(std::shared_ptr<ODAutoConvertPreset> preset, QWidget* parent);
  const std::shared_ptr<ODAutoConvertPreset>& preset() const { return preset_; }
  QTableWidget* batchesTableView() const { return table_; }

  /// A folder the user chose for the source (true) or the destination; false with the
  /// refusal shown when it cannot be used.
  bool chooseFolder(bool source, const std::string& path);
  /// The file's functions in place of the preset's (replace) or after them; false with
  /// "The batch file … could not be read." when the file is no batch.
  bool openBatchFunctions(const std::string& file, bool replace);
  /// The rows of a drag payload moved to the gap before `row` (the row count: after the
  /// last); a drop onto a row's own gap changes nothing.
  void moveBatchFunctions(const std::vector<std::uint8_t>& payload, int row);
  void accept() override;

 private:
  void reloadTable();
  void updateFolders();
  void rebuildFormats(bool all);
  void addBatchFunction();
  void editBatchFunction(int row, int column);
  void removeBatchFunctions();
  void openBatchFile(bool replace);
  void saveBatchFunctions();
  void formatOptions();

  std::shared_ptr<ODAutoConvertPreset> preset_;
  QLineEdit* name_ = nullptr;
  QLabel* srcPathPopUp = nullptr;
  QLabel* dstPathPopUp = nullptr;
  QComboBox* format_ = nullptr;
  QPushButton* options_ = nullptr;
  QCheckBox* active_ = nullptr;
  QCheckBox* wwwReady_ = nullptr;
  QCheckBox* removeProcessed_ = nullptr;
  QCheckBox* useBatches_ = nullptr;
  QTableWidget* table_ = nullptr;
  QPushButton* addBatchButton = nullptr;
  QPushButton* deleteBatch_ = nullptr;
  QToolButton* modifyBatchesPopUp = nullptr;
  // The folder label whose panel is open, none between panels.
  QLabel* activePathPopUp = nullptr;
};

class ODAutoConvertPresetsManagerDialog : public QWidget {
  Q_OBJECT
 public:
  static ODAutoConvertPresetsManagerDialog& sharedDialog();
  void showManager();

  const ODAutoConvertPresetList& presetList() const { return presetList_; }
  /// The store's answer to the last save; empty when it was written.
  const std::string& lastSaveError() const { return saveError_; }

  void addNewPreset();
  void duplicatePreset();
  void editPreset();
  void removePreset();
  void resetToPredefinedSet();
  void viewLog();
  void enableAutoConvert(bool on);
  std::string nextPresetName() const;
  /// Whether the monitor watches now (the switch follows it).
  bool autoConvertEnabled() const;

 private:
  ODAutoConvertPresetsManagerDialog();
  void savePresetList();
  void reloadList();
  /// The store's list, put back by the user after it was set aside, shown and watched.
  void restoredStore();
  int selectedRow() const;
  void openEditor(int row);
  void followMonitor(bool started);

  ODAutoConvertPresetList presetList_;
  std::string saveError_;
  QTableWidget* table_ = nullptr;
  QCheckBox* enableAutoConvertButton = nullptr;
  QLabel* status_ = nullptr;
  bool reloading_ = false;
};

}  // namespace od
