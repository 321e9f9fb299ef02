// The Sony CLIE save options (save format 67): compression, size and the Palm viewer's creator code.
#pragma once

#include "Controllers/Dialogs/SaveOptions/ODSaveOptionsDialog.h"

namespace od {

class ODSaveOptionsPGPFDialog final : public ODSaveOptionsDialog {
 public:
  ODSaveOptionsPGPFDialog();
  static std::shared_ptr<ODSaveOptionsPGPFDialog> saveOptionsPGPFDialogWithStorage(ODSaveOptionsStorage storage);
  static std::vector<ODSaveOptionField> optionFields();
  static std::set<std::string> saveFormatOptionsKeys();
};

}  // namespace od
