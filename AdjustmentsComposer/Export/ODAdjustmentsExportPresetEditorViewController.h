// The embeddable view that edits one export preset: the destination (same as source, a
// folder, or chosen when exporting) with its folder pop-up, the format pop-up (a short
// list, or every save format after "Show All") with the format's Options dialog, the
// web-ready switch and the scale function's settings. The export dialog edits its None
// preset in place with it; the custom preset editor edits a copy.
#pragma once

#include <QWidget>
#include <memory>

#include "Batch/Editor/ODExportPresets.h"
#include "Batch/ODScaleBatchControllers.h"

class QAction;
class QCheckBox;
class QComboBox;
class QFileDialog;
class QLineEdit;
class QMenu;
class QPushButton;

namespace od {

class ODPathPopUp;

/// A file URL's path that is a directory the user may write into.
bool isValidExportFolder(const std::string& path);
/// Runs the folder panel until a writable folder is chosen (a refused one is explained
/// with the write-permission message and the panel comes back) or it is cancelled.
std::optional<std::string> runWritableFolderPanel(QFileDialog* panel, QWidget* parent);
/// The refusal's texts: "The folder cannot be used because you don't have write
/// permission." and how to change the permissions.
QString writePermissionDescription();
QString writePermissionRecoverySuggestion();

class ODAdjustmentsExportPresetEditorViewController : public QWidget {
  Q_OBJECT
  Q_PROPERTY(bool hasOptionsDialog READ hasOptionsDialog NOTIFY hasOptionsDialogChanged)

 public:
  /// The short list's save types after the "name" item, in order.
  static constexpr int kShortFormats[] = {11, 69, 26, 3, 4, 9, 73};

  /// A new editor; the host sets the preset before showing it.
  static std::unique_ptr<ODAdjustmentsExportPresetEditorViewController> presetEidtorView();
  explicit ODAdjustmentsExportPresetEditorViewController(QWidget* parent = nullptr);
  ~ODAdjustmentsExportPresetEditorViewController() override;

  const std::shared_ptr<ODAdjustmentsExportPreset>& preset() const { return preset_; }
  /// A different preset is shown at once (its scale function, folder and format).
  void setPreset(std::shared_ptr<ODAdjustmentsExportPreset> preset);
  ODScaleBatchController* scaleBatchViewController() const { return scaleBatchViewController_.get(); }
  /// Shows the name field (the custom preset's editor).
  void setShowsName(bool shows);

  /// The folder pop-up, then the short format list, brought up to date with the preset.
  void prepareToShow();
  void prepareToClose() {}
  /// The controls' settings written into the preset: the name, and the scale function
  /// replacing element 0 of its batches (appended when there is none).
  void updatePreset();
  /// The preset's batches changed: the scale settings follow element 0.
  void presetBatchesDidChange();

  void validateFilterPopup();
  void showAllFormats();
  /// The format item's tag becomes the preset's format; the check mark follows.
  void setConvertAndModifyFormat(QAction* item);
  bool hasOptionsDialog() const;
  /// The selected format's save options, edited in the preset's options.
  void formatOptions();
  void updatePathPopUp();
  /// The folder pop-up's new path: the preset's folder.
  void pathPopUpDidChangePath(const std::optional<std::string>& path);

  QPushButton* formatPopUp() const { return formatPopUp_; }
  QMenu* formatMenu() const { return formatMenu_; }
  QPushButton* optionsButton() const { return optionsButton_; }
  ODPathPopUp* pathPopUp() const { return pathPopUp_; }
  QComboBox* folderTypePopUp() const { return folderType_; }
  QCheckBox* wwwReadyBox() const { return wwwReady_; }
  QLineEdit* nameField() const { return name_; }
  QWidget* scaleBatchViewContainer() const { return scaleBatchViewContainer_; }

 signals:
  void hasOptionsDialogChanged();

 private:
  QAction* addFormatItem(const QString& title, int tag);
  void addSortedFormatItems(std::vector<std::pair<QString, int>> formats);
  void selectFormatItem();
  void updateFolderControls();
  QAction* selectedFormatItem() const;

  std::shared_ptr<ODAdjustmentsExportPreset> preset_;
  std::unique_ptr<ODScaleBatchController> scaleBatchViewController_;
  QLineEdit* name_ = nullptr;
  QWidget* nameRow_ = nullptr;
  QComboBox* folderType_ = nullptr;
  ODPathPopUp* pathPopUp_ = nullptr;
  QPushButton* formatPopUp_ = nullptr;
  QMenu* formatMenu_ = nullptr;
  QPushButton* optionsButton_ = nullptr;
  QCheckBox* wwwReady_ = nullptr;
  QWidget* scaleBatchViewContainer_ = nullptr;
  QWidget* scaleView_ = nullptr;
};

}  // namespace od
