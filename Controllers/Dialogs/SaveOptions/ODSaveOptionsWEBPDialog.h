// The WebP save options (save format 85): the lossy quality or lossless encoding, the
// metadata chunks, and for a document the exact size of the file the save would write.
// The quality and the five switches are written as they change (the writer reads them
// from the storage) and put back on Cancel. The preview and size switches are shared
// with the JPEG 2000 options.
#pragma once

#include "Controllers/Dialogs/SaveOptions/ODSaveOptionsLiveDialog.h"

namespace od {

class ODSaveOptionsWEBPDialog final : public ODSaveOptionsLiveDialog {
 public:
  ODSaveOptionsWEBPDialog(const std::shared_ptr<ODImageDocumentDataBridge>& document, bool global, bool isSelected);
  static std::shared_ptr<ODSaveOptionsWEBPDialog> saveOptionsWEBPDialog(
      const std::shared_ptr<ODImageDocumentDataBridge>& document, bool global, ODSaveOptionsStorage storage,
      bool isSelected);
  static std::vector<ODSaveOptionField> optionFields();
  static std::set<std::string> saveFormatOptionsKeys() { return saveFormatOptionsKeysOf<ODSaveOptionsWEBPDialog>(); }

  void setQuality(std::int64_t quality) { state().setInteger("quality", quality); }
  void setLosslessCodec(bool on) { state().setBoolean("losslessCodec", on); }
  void setStoreMetadata(bool on) { state().setBoolean("storeMetadata", on); }

  void prepareToShow() override;
  void performOk() override;

 protected:
  std::vector<std::string> liveProperties() const override;
  std::int64_t estimate(ODImageDocumentDataBridge& document) override;
  CGImageRef copyPreviewForContext(CGContextRef square) override;
  bool isPropertyEnabled(const std::string& property) const override;
  QString disabledPropertyReason(const std::string& property) const override;
};

}  // namespace od
