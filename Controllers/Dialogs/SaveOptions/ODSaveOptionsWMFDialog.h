// The WMF save options (save format 30): compression "None" or "RLE4/RLE8", stored under
// "ODSaveOptionWMFCompression" as 0 or 1.
#pragma once

#include "Controllers/Dialogs/SaveOptions/ODSaveOptionsGenericDialog.h"

namespace od {

class ODSaveOptionsWMFDialog final : public ODSaveOptionsGenericDialog {
 public:
  ODSaveOptionsWMFDialog();
  static std::shared_ptr<ODSaveOptionsWMFDialog> saveOptionsWMFDialogWithStorage(ODSaveOptionsStorage storage);
  static std::vector<ODSaveOptionField> optionFields();
  static std::set<std::string> saveFormatOptionsKeys() { return {"ODSaveOptionWMFCompression"}; }
};

}  // namespace od
