// The SWF save options (save format 61): the JPEG quality step.
#pragma once

#include "Controllers/Dialogs/SaveOptions/ODSaveOptionsDialog.h"

namespace od {

class ODSaveOptionsSWFDialog final : public ODSaveOptionsDialog {
 public:
  ODSaveOptionsSWFDialog();
  static std::shared_ptr<ODSaveOptionsSWFDialog> saveOptionsSWFDialogWithStorage(ODSaveOptionsStorage storage);
  static std::vector<ODSaveOptionField> optionFields();
  static std::set<std::string> saveFormatOptionsKeys();
};

}  // namespace od
