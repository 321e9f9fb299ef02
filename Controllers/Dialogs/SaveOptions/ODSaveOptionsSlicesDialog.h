// The slices save options (save format 44): a web page with one image file per slice.
// The folder, name prefix and format of the slice images, the page's background colour,
// the creator code, and whether only the slice images are written. The GIF, JPEG and PNG
// buttons open those formats' options over the same storage.
#pragma once

#include "Controllers/Dialogs/SaveOptions/ODSaveOptionsDialog.h"

namespace od {

class ODSaveOptionsSlicesDialog final : public ODSaveOptionsDialog {
 public:
  ODSaveOptionsSlicesDialog();
  static std::shared_ptr<ODSaveOptionsSlicesDialog> saveOptionsSlicesDialogWithStorage(ODSaveOptionsStorage storage);
  static std::vector<ODSaveOptionField> optionFields();
  static std::set<std::string> saveFormatOptionsKeys() {
    return saveFormatOptionsKeysOf<ODSaveOptionsSlicesDialog>();
  }

  /// The sub-dialogs write into the storage on their own OK; their answers are not used.
  void setGifOptions();
  void setJpegOptions();
  void setPngOptions();

 protected:
  void didBuildWindow(QDialog* window) override;
};

}  // namespace od
