// The PBM/PGM/PPM save options (save format 19, 20 and 21): raw or plain encoding and the comment line.
#pragma once

#include "Controllers/Dialogs/SaveOptions/ODSaveOptionsDialog.h"

namespace od {

class ODSaveOptionsPBMDialog final : public ODSaveOptionsDialog {
 public:
  ODSaveOptionsPBMDialog();
  static std::shared_ptr<ODSaveOptionsPBMDialog> saveOptionsPBMDialogWithStorage(ODSaveOptionsStorage storage);
  static std::vector<ODSaveOptionField> optionFields();
  static std::set<std::string> saveFormatOptionsKeys();
};

}  // namespace od
