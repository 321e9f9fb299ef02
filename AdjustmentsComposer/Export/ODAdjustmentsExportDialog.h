// The export dialog of the adjustments composer: a presets pop-up holding the None
// preset (edited in place below it and kept from one export to the next) and the named
// custom presets (summarised in an info box), with the commands that manage the custom
// presets, edit one of them in a sheet and restore the None preset's defaults. Closing,
// also by Cancel, stores the selection, the None preset when it is selected and the
// custom list; a failed store is shown with the file's path.
#pragma once

#include <QPointer>
#include <memory>
#include <vector>

#include "AdjustmentsComposer/Export/ODAdjustmentsExportPresetEditorViewController.h"
#include "Batch/Dialogs/ODBatchEditorDialogs.h"
#include "Batch/Editor/ODExportPresets.h"
#include "Controllers/Windows/ODWindowController.h"

class QGroupBox;
class QLabel;
class QMenu;
class QPushButton;

namespace od {

/// The sheet that edits one custom preset (a copy).
class ODExportPresetEditDialog : public ODWindowController {
  Q_OBJECT
 public:
  explicit ODExportPresetEditDialog(std::shared_ptr<ODAdjustmentsExportPreset> preset, QObject* parent = nullptr);
  static std::unique_ptr<ODExportPresetEditDialog> presetEditorDialog(std::shared_ptr<ODAdjustmentsExportPreset> preset);
  const std::shared_ptr<ODAdjustmentsExportPreset>& preset() const { return preset_; }
  ODAdjustmentsExportPresetEditorViewController* presetEditor() const { return presetEditor_; }
  void prepareToShow() override;
  void prepareToClose() override;
  void performOk() override;

 protected:
  bool buildWindow(QDialog* window) override;

 private:
  std::shared_ptr<ODAdjustmentsExportPreset> preset_;
  ODAdjustmentsExportPresetEditorViewController* presetEditor_ = nullptr;
};

class ODAdjustmentsExportDialog : public ODWindowController {
  Q_OBJECT
 public:
  static constexpr const char* kCurrentPresetKey = "ODAdjustmentsExportDialogCurrentPreset";
  /// Tags of the pop-up's command items (below the presets' tags).
  enum CommandTag { kManageTag = -1, kEditTag = -2, kRestoreTag = -3 };

  explicit ODAdjustmentsExportDialog(std::string srcFolderURL, QObject* parent = nullptr);
  static std::unique_ptr<ODAdjustmentsExportDialog> adjustmentsExportDialog(std::string srcFolderURL);

  const std::string& srcFolderURL() const { return srcFolderURL_; }
  const std::shared_ptr<ODAdjustmentsExportPreset>& nonePreset() const { return nonePreset_; }
  std::vector<std::shared_ptr<ODAdjustmentsExportPreset>>& customPresets() { return customPresets_; }
  std::int64_t currentPresetIndex() const { return currentPresetIndex_; }
  void setCurrentPresetIndex(std::int64_t index);
  bool isNonePresetSelected() const { return currentPresetIndex_ == ODExportPresetIndex::kNone; }
  std::shared_ptr<ODAdjustmentsExportPreset> currentPreset() const;
  ODAdjustmentsExportPresetEditorViewController* presetEditor() const { return presetEditor_; }

  void selectPreset(int tag) { setCurrentPresetIndex(tag); }
  /// The custom presets' manager sheet; its list and selection taken at its end.
  void managePresets();
  /// The edit sheet over a copy of the selected custom preset; OK replaces it.
  void editCustomPreset();
  void restoreToDefaults();
  void updatePresetsMenu();
  /// The sheets that are open (tests answer them).
  ODExportPresetsManagerDialog* presetsManager() const { return presetsManager_.get(); }
  ODExportPresetEditDialog* customPresetEditor() const { return customPresetEditor_.get(); }
  /// The message of the last failed store, empty when none.
  const QString& lastStoreError() const { return lastStoreError_; }

  QMenu* presetMenu() const { return presetMenu_; }
  QPushButton* presetPopUp() const { return presetPopUp_; }
  QGroupBox* infoBox() const { return infoBox_; }
  QWidget* editorContainer() const { return editorContainer_; }

  void prepareToShow() override;
  void prepareToClose() override;

 protected:
  bool buildWindow(QDialog* window) override;

 private:
  void layoutForSelection(bool animate);
  void updateInfo();

  std::string srcFolderURL_;
  std::shared_ptr<ODAdjustmentsExportPreset> nonePreset_;
  std::vector<std::shared_ptr<ODAdjustmentsExportPreset>> customPresets_;
  std::int64_t currentPresetIndex_ = ODExportPresetIndex::kNone;
  ODAdjustmentsExportPresetEditorViewController* presetEditor_ = nullptr;
  std::unique_ptr<ODExportPresetsManagerDialog> presetsManager_;
  std::unique_ptr<ODExportPresetEditDialog> customPresetEditor_;
  QPushButton* presetPopUp_ = nullptr;
  QMenu* presetMenu_ = nullptr;
  QGroupBox* infoBox_ = nullptr;
  QLabel* infoText_ = nullptr;
  QWidget* editorContainer_ = nullptr;
  QAction* editAction_ = nullptr;
  QString lastStoreError_;
};

}  // namespace od
