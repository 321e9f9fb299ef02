// The PDB (Palm) save options (save format 43): the variant written and the options of the viewer formats.
#pragma once

#include "Controllers/Dialogs/SaveOptions/ODSaveOptionsDialog.h"

namespace od {

class ODSaveOptionsPDBDialog final : public ODSaveOptionsDialog {
 public:
  ODSaveOptionsPDBDialog();
  static std::shared_ptr<ODSaveOptionsPDBDialog> saveOptionsPDBDialogWithStorage(ODSaveOptionsStorage storage);
  static std::vector<ODSaveOptionField> optionFields();
  static std::set<std::string> saveFormatOptionsKeys();
};

}  // namespace od
