// The BPG save options (save format 92): the encoder's quantizer, chroma format, bit
// depth, compression level and lossless mode, and whether the profile and the XMP go
// into the file. The writer reads them from the user defaults under these keys.
#pragma once

#include <QPointer>

#include "Controllers/Dialogs/SaveOptions/ODSaveOptionsDialog.h"

class QLineEdit;

namespace od {

class ODSaveOptionsBPGDialog final : public ODSaveOptionsDialog {
 public:
  ODSaveOptionsBPGDialog();
  static std::shared_ptr<ODSaveOptionsBPGDialog> saveOptionsBPGDialogWithStorage(ODSaveOptionsStorage storage);
  static std::vector<ODSaveOptionField> optionFields();
  static std::set<std::string> saveFormatOptionsKeys() { return saveFormatOptionsKeysOf<ODSaveOptionsBPGDialog>(); }
};

// The PDF save options (save format 73): which writer and compression, the JPEG quality,
// and content protection: an open password, an owner password guarding the printing,
// changing and copying permissions. The passwords never go into the preferences: they
// are kept for this session by the PDF writer's password store (the dialog says so), and
// a password found in older preferences moves there on OK.
class ODSaveOptionsPDFDialog final : public ODSaveOptionsDialog {
 public:
  ODSaveOptionsPDFDialog();
  static std::shared_ptr<ODSaveOptionsPDFDialog> saveOptionsPDFDialogWithStorage(ODSaveOptionsStorage storage);
  static std::vector<ODSaveOptionField> optionFields();
  /// The seven stored keys and the two password keys.
  static std::set<std::string> saveFormatOptionsKeys();

  /// Filter 2 (JPEG) enables the quality; filters 1 and 2 the protection.
  bool jpegActive() const { return state().integer("compressionFilter") == 2; }
  bool secureAvailable() const { return state().integer("compressionFilter") > 0; }

  std::string openPassword() const { return openPassword_; }
  void setOpenPassword(std::string password);
  std::string ownerPassword() const { return ownerPassword_; }
  void setOwnerPassword(std::string password);

  void prepareToShow() override;
  void performOk() override;

 protected:
  bool isPropertyEnabled(const std::string& property) const override;
  QString disabledPropertyReason(const std::string& property) const override;
  void didBuildWindow(QDialog* window) override;
  void refreshWidgets() override;

 private:
  std::string openPassword_, ownerPassword_;
  QPointer<QLineEdit> openField_, ownerField_;
};

}  // namespace od
