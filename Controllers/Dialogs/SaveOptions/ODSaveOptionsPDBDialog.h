// The PDB (Palm) save options (save format 43): the variant written (image viewer or photo
// database), the viewer's compression and the photo database's creator.
#pragma once

#include "Controllers/Dialogs/SaveOptions/ODSaveOptionsDialog.h"

namespace od {

class ODSaveOptionsPDBDialog final : public ODSaveOptionsDialog {
 public:
  ODSaveOptionsPDBDialog();
  static std::shared_ptr<ODSaveOptionsPDBDialog> saveOptionsPDBDialogWithStorage(ODSaveOptionsStorage storage);
  static std::vector<ODSaveOptionField> optionFields();
  static std::set<std::string> saveFormatOptionsKeys();

 protected:
  bool isPropertyEnabled(const std::string& property) const override;
};

}  // namespace od
