// The ElectricImage save options (save format 56): the variant of the file.
#pragma once

#include "Controllers/Dialogs/SaveOptions/ODSaveOptionsDialog.h"

namespace od {

class ODSaveOptionsElectricImageDialog final : public ODSaveOptionsDialog {
 public:
  ODSaveOptionsElectricImageDialog();
  static std::shared_ptr<ODSaveOptionsElectricImageDialog> saveOptionsElectricImageDialogWithStorage(
      ODSaveOptionsStorage storage);
  static std::vector<ODSaveOptionField> optionFields();
  static std::set<std::string> saveFormatOptionsKeys();
};

}  // namespace od
