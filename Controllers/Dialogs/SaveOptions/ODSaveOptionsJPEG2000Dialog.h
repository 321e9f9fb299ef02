// The JPEG 2000 save options (save format 69): lossless, a quality or a maximum file
// size, the metadata to embed, and for a document the exact size of the file the save
// would write. The kind, quality, maximum size and embed switches are written as they
// change (the writer reads them from the storage) and put back on Cancel.
#pragma once

#include "Controllers/Dialogs/SaveOptions/ODSaveOptionsLiveDialog.h"

namespace od {

class ODSaveOptionsJPEG2000Dialog final : public ODSaveOptionsLiveDialog {
 public:
  ODSaveOptionsJPEG2000Dialog(const std::shared_ptr<ODImageDocumentDataBridge>& document, bool global,
                              bool isSelected);
  static std::shared_ptr<ODSaveOptionsJPEG2000Dialog> saveOptionsJPEG2000Dialog(
      const std::shared_ptr<ODImageDocumentDataBridge>& document, bool global, ODSaveOptionsStorage storage,
      bool isSelected);
  static std::vector<ODSaveOptionField> optionFields();
  static std::set<std::string> saveFormatOptionsKeys() {
    return saveFormatOptionsKeysOf<ODSaveOptionsJPEG2000Dialog>();
  }

  std::int64_t saveKind() const { return state().integer("saveKind"); }
  bool isLosslessKind() const { return saveKind() == 0; }
  bool isQualityKind() const { return saveKind() == 1; }
  bool isMaxFileSizeKind() const { return saveKind() == 2; }
  void setSaveKind(std::int64_t kind) { state().setInteger("saveKind", kind); }
  void setIsLosslessKind(bool) { setSaveKind(0); }
  void setIsQualityKind(bool) { setSaveKind(1); }
  void setIsMaxFileSizeKind(bool) { setSaveKind(2); }
  void setQuality(std::int64_t quality) { state().setInteger("quality", quality); }
  void setMaxFileSize(std::int64_t size) { state().setInteger("maxFileSize", size); }

  void prepareToShow() override;
  void performOk() override;

 protected:
  std::vector<std::string> liveProperties() const override;
  std::int64_t estimate(ODImageDocumentDataBridge& document) override;
  CGImageRef copyPreviewForContext(CGContextRef square) override;
  bool isPropertyEnabled(const std::string& property) const override;
  void optionChanged(const std::string& property) override;
};

}  // namespace od
