// The DDS save options (save format 77): the texture compression.
#pragma once

#include "Controllers/Dialogs/SaveOptions/ODSaveOptionsDialog.h"

namespace od {

class ODSaveOptionsDDSDialog final : public ODSaveOptionsDialog {
 public:
  ODSaveOptionsDDSDialog();
  static std::shared_ptr<ODSaveOptionsDDSDialog> saveOptionsDDSDialogWithStorage(ODSaveOptionsStorage storage);
  static std::vector<ODSaveOptionField> optionFields();
  static std::set<std::string> saveFormatOptionsKeys();
};

}  // namespace od
