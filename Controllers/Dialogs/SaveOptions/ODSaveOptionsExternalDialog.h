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

class ODSaveOptionsExternalDialog final : public ODWindowController {
 public:
  ODSaveOptionsExternalDialog();
  static std::shared_ptr<ODSaveOptionsExternalDialog> saveOptionsExternalDialog();

  std::shared_ptr<ODImageDocumentDataBridge> documentData() const { return documentData_.lock(); }
  void setDocumentData(const std::shared_ptr<ODImageDocumentDataBridge>& document) { documentData_ = document; }
  std::int64_t selectionMode() const { return selectionMode_; }
  void setSelectionMode(std::int64_t mode);

  /// Whether the split is available: a document that is neither a multi-page file, a
  /// film nor a 3D document. Reading split switches it off where it is not.
  bool splitAvailable() const;
  bool canSaveSelection() const { return selectionMode_ != 0; }

  bool split() const;
  void setSplit(bool on);
  bool formatFromExtension() const;
  void setFormatFromExtension(bool on);
  bool saveReadyForWeb() const;
  void setSaveReadyForWeb(bool on);
  bool makeFileNameReadyForWeb() const;
  void setMakeFileNameReadyForWeb(bool on);
  bool mergeProfileIntoImage() const;
  void setMergeProfileIntoImage(bool on);
  bool saveAllPages() const;
  void setSaveAllPages(bool on);

  /// Runs the split dialog over this one (disabled while the program has none).
  void splitOptions();

  void prepareToShow() override;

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
