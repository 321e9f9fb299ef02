// The RSB save options (save format 75): the RSB variant.
#pragma once

#include "Controllers/Dialogs/SaveOptions/ODSaveOptionsDialog.h"

namespace od {

class ODSaveOptionsRSBDialog final : public ODSaveOptionsDialog {
 public:
  ODSaveOptionsRSBDialog();
  static std::shared_ptr<ODSaveOptionsRSBDialog> saveOptionsRSBDialogWithStorage(ODSaveOptionsStorage storage);
  static std::vector<ODSaveOptionField> optionFields();
  static std::set<std::string> saveFormatOptionsKeys();
};

}  // namespace od
