// The JPEG save options (save formats 11 and 87): quality, encoding (baseline,
// progressive or lossless), chroma subsampling, the metadata to embed, a special mode
// that makes the file reach a target size, and for a document the exact size of the
// file the save would write. The encoding options and metadata switches are written as
// they change (the estimate reads them) and put back on Cancel.
#pragma once

#include "Controllers/Dialogs/SaveOptions/ODSaveOptionsLiveDialog.h"

namespace od {

class ODSaveOptionsJPEGDialog final : public ODSaveOptionsLiveDialog {
 public:
  ODSaveOptionsJPEGDialog(const std::shared_ptr<ODImageDocumentDataBridge>& document, bool global, bool isSelected);
  static std::shared_ptr<ODSaveOptionsJPEGDialog> saveOptionsJPEGDialog(
      const std::shared_ptr<ODImageDocumentDataBridge>& document, bool global, ODSaveOptionsStorage storage,
      bool isSelected);
  static std::vector<ODSaveOptionField> optionFields();
  static std::set<std::string> saveFormatOptionsKeys();
  /// The 26 defaults, and the lossless crop's copy switch (0).
  static void setPropertyDefaultsTo(ODOrderedDictionary& defaults);

  void setQuality(std::int64_t quality) { state().setInteger("quality", quality); }
  void setLibrary(std::int64_t library) { state().setInteger("library", library); }
  void setSpecialFileSize(std::int64_t mode) { state().setInteger("specialFileSize", mode); }
  bool qualityAvailable() const { return state().integer("library") != 2; }
  bool enabledShowPreview() const { return state().integer("specialFileSize") == 0 && !global(); }
  bool enabledCalcFileSize() const { return enabledShowPreview(); }
  bool enabledIPTC() const;
  bool enabledComments() const;
  bool enabledExif() const;
  bool enabledIccProfile() const;
  bool enabledEmbedSrgb() const { return enabledIccProfile(); }
  bool enabledXmp() const;
  bool enabledDcfCompatible() const { return state().integer("exifPreview") != 0; }

  void prepareToShow() override;
  void performOk() override;

 protected:
  std::vector<std::string> liveProperties() const override;
  std::int64_t estimate(ODImageDocumentDataBridge& document) override;
  CGImageRef copyPreviewForContext(CGContextRef square) override;
  /// Only the quality, the encoding, the subsampling and the DCF switch change the
  /// square's pixels; the metadata switches change the size only.
  bool changesPreview(const std::string& property) const override;
  bool isPropertyEnabled(const std::string& property) const override;
  void optionChanged(const std::string& property) override;
};

}  // namespace od
