// Two dialogs of the lossless JPEG operations. ODSaveOptionsJPEGLosslessCroppingDialog
// stands in for the JPEG options when the selection of a JPEG is saved by cropping the
// original file losslessly: only which metadata goes into the cropped file. The
// ODPrepareJPEGRotationDialog asks how a JPEG whose sides are not multiples of 8 is
// rotated (browserJPEGRotationKind: 1 decode, rotate and encode again, else lossless
// anyway) and whether the answer holds for the remaining files.
#pragma once

#include "Controllers/Dialogs/SaveOptions/ODSaveOptionsDialog.h"

namespace od {

class ODImageDocumentDataBridge;

class ODSaveOptionsJPEGLosslessCroppingDialog final : public ODSaveOptionsDialog {
 public:
  explicit ODSaveOptionsJPEGLosslessCroppingDialog(const std::shared_ptr<ODImageDocumentDataBridge>& document);
  static std::shared_ptr<ODSaveOptionsJPEGLosslessCroppingDialog> saveOptionsJPEGLosslessCroppingDialogWith(
      const std::shared_ptr<ODImageDocumentDataBridge>& document, ODSaveOptionsStorage storage);
  static std::vector<ODSaveOptionField> optionFields();
  static std::set<std::string> saveFormatOptionsKeys() {
    return saveFormatOptionsKeysOf<ODSaveOptionsJPEGLosslessCroppingDialog>();
  }

  bool enabledIPTC() const;
  bool enabledComments() const;
  bool enabledEXIF() const;
  bool enabledEXIFPreview() const { return enabledEXIF() && state().integer("exif") == 1; }
  bool enambledEXIFMakeNote() const { return enabledEXIFPreview(); }
  bool enabledEXIFUserComment() const { return enabledEXIFPreview(); }
  bool enabledICCProfile() const;
  bool enabledSRGBProfile() const { return enabledICCProfile(); }
  bool enabledXMP() const;

 protected:
  bool isPropertyEnabled(const std::string& property) const override;

 private:
  bool copying() const { return state().integer("metadata") == 1; }
  std::weak_ptr<ODImageDocumentDataBridge> document_;
};

class ODPrepareJPEGRotationDialog final : public ODSaveOptionsDialog {
 public:
  ODPrepareJPEGRotationDialog();
  static std::shared_ptr<ODPrepareJPEGRotationDialog> prepareJPEGRotationDialog();

  std::int64_t rotateOptions() const { return state().integer("rotateOptions"); }
  void setRotateOptions(std::int64_t kind) { state().setInteger("rotateOptions", kind); }
  bool isApplayForAll() const { return state().boolean("isApplayForAll"); }
  void setIsApplayForAll(bool on) { state().setBoolean("isApplayForAll", on); }

  void prepareToShow() override;
  void performOk() override;
  /// Runs the dialog: 1 for OK, 3 for OK with apply-for-all, 2 for Cancel.
  static int askForRotation();

 protected:
  bool readsStorage() const override { return false; }
};

}  // namespace od
