// The TGA save options (save format 10): compression "None" or "RLE", stored under
// "ODSaveOptionProcessTGA" as 1 or 2.
#pragma once

#include "Controllers/Dialogs/SaveOptions/ODSaveOptionsGenericDialog.h"

namespace od {

class ODSaveOptionsTGADialog final : public ODSaveOptionsGenericDialog {
 public:
  ODSaveOptionsTGADialog();
  static std::shared_ptr<ODSaveOptionsTGADialog> saveOptionsTGADialogWithStorage(ODSaveOptionsStorage storage);
  static std::vector<ODSaveOptionField> optionFields();
  static std::set<std::string> saveFormatOptionsKeys() { return {"ODSaveOptionProcessTGA"}; }
};

}  // namespace od
