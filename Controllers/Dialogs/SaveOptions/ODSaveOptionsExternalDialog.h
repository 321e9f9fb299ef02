// The save panel's further options, which belong to no one format: splitting the image
// into segments, the format from the typed extension, saving and naming ready for the
// web, merging the colour profile, saving all pages, and saving only the selection.
// The six switches are settings of the parameter record, written through the shared
// preferences bridge the moment they change (Cancel keeps them); only the selection
// mode goes back to the save panel, and only on OK.
#pragma once

#include <memory>

#include "Controllers/Windows/ODWindowController.h"

class QCheckBox;
class QPushButton;
class QRadioButton;

namespace od {

class ODImageDocumentDataBridge;

/// The six save-panel settings of the parameter record, shared by this dialog and the
/// save panel's accessory, read and written through the shared preferences bridge.
enum class ODSavePanelSetting {
  split,
  formatFromExtension,
  saveReadyForWeb,
  makeFileNameReadyForWeb,
  mergeProfileIntoImage,
  saveAllPages
};
bool savePanelSetting(ODSavePanelSetting setting);
void setSavePanelSetting(ODSavePanelSetting setting, bool on);
/// A document can be split unless it is a multi-page file, a film or a 3D document;
/// without a document it cannot.
bool isSplitAvailableForDocument(ODImageDocumentDataBridge* document);
/// The split setting, switched off first where the document cannot be split.
bool splitSettingForDocument(ODImageDocumentDataBridge* document);

/// The six settings as the properties of an object that saves one document: the
/// further-options dialog and the save panel's accessory.
class ODSavePanelSettings {
 public:
  virtual ~ODSavePanelSettings() = default;
  /// The document being saved; none answers that nothing can be split.
  virtual ODImageDocumentDataBridge* settingsDocument() const = 0;

  /// Whether the split is available: a document that is neither a multi-page file, a
  /// film nor a 3D document. Reading split switches it off where it is not.
  bool splitAvailable() const { return isSplitAvailableForDocument(settingsDocument()); }
  bool split() const { return splitSettingForDocument(settingsDocument()); }
  void setSplit(bool on) { setSavePanelSetting(ODSavePanelSetting::split, on); }
  bool formatFromExtension() const { return savePanelSetting(ODSavePanelSetting::formatFromExtension); }
  void setFormatFromExtension(bool on) { setSavePanelSetting(ODSavePanelSetting::formatFromExtension, on); }
  bool saveReadyForWeb() const { return savePanelSetting(ODSavePanelSetting::saveReadyForWeb); }
  void setSaveReadyForWeb(bool on) { setSavePanelSetting(ODSavePanelSetting::saveReadyForWeb, on); }
  bool makeFileNameReadyForWeb() const { return savePanelSetting(ODSavePanelSetting::makeFileNameReadyForWeb); }
  void setMakeFileNameReadyForWeb(bool on) { setSavePanelSetting(ODSavePanelSetting::makeFileNameReadyForWeb, on); }
  bool mergeProfileIntoImage() const { return savePanelSetting(ODSavePanelSetting::mergeProfileIntoImage); }
  void setMergeProfileIntoImage(bool on) { setSavePanelSetting(ODSavePanelSetting::mergeProfileIntoImage, on); }
  bool saveAllPages() const { return savePanelSetting(ODSavePanelSetting::saveAllPages); }
  void setSaveAllPages(bool on) { setSavePanelSetting(ODSavePanelSetting::saveAllPages, on); }
};

class ODSaveOptionsExternalDialog final : public ODWindowController, public ODSavePanelSettings {
 public:
  ODSaveOptionsExternalDialog();
  static std::shared_ptr<ODSaveOptionsExternalDialog> saveOptionsExternalDialog();

  std::shared_ptr<ODImageDocumentDataBridge> documentData() const { return documentData_.lock(); }
  void setDocumentData(const std::shared_ptr<ODImageDocumentDataBridge>& document) { documentData_ = document; }
  std::int64_t selectionMode() const { return selectionMode_; }
  void setSelectionMode(std::int64_t mode);

  bool canSaveSelection() const { return selectionMode_ != 0; }

  /// Runs the split dialog over this one (disabled while the program has none).
  void splitOptions();

  void prepareToShow() override;
  ODImageDocumentDataBridge* settingsDocument() const override { return documentData_.lock().get(); }

 protected:
  bool buildWindow(QDialog* window) override;

 private:
  void refresh();
  std::weak_ptr<ODImageDocumentDataBridge> documentData_;
  std::int64_t selectionMode_ = 0;
  QCheckBox* boxes_[6] = {};
  QPushButton* splitButton_ = nullptr;
  QRadioButton* selectionOnly_ = nullptr;
  QRadioButton* wholeImage_ = nullptr;
};

}  // namespace od
