// The EPS save options (save format 14): the image data's compression, the preview, the JPEG quality and the line ends.
#pragma once

#include "Controllers/Dialogs/SaveOptions/ODSaveOptionsDialog.h"

namespace od {

class ODSaveOptionsEPSFDialog final : public ODSaveOptionsDialog {
 public:
  ODSaveOptionsEPSFDialog();
  static std::shared_ptr<ODSaveOptionsEPSFDialog> saveOptionsEPSFDialogWithStorage(ODSaveOptionsStorage storage);
  static std::vector<ODSaveOptionField> optionFields();
  static std::set<std::string> saveFormatOptionsKeys();
};

}  // namespace od
