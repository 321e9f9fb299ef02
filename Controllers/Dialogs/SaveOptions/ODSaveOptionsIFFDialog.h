// The IFF save options (save format 5): compression "None" or "RLE", stored under
// "ODSaveOptionProcessIFF" as 1 or 2.
#pragma once

#include "Controllers/Dialogs/SaveOptions/ODSaveOptionsGenericDialog.h"

namespace od {

class ODSaveOptionsIFFDialog final : public ODSaveOptionsGenericDialog {
 public:
  ODSaveOptionsIFFDialog();
  static std::shared_ptr<ODSaveOptionsIFFDialog> saveOptionsIFFDialogWithStorage(ODSaveOptionsStorage storage);
  static std::vector<ODSaveOptionField> optionFields();
  static std::set<std::string> saveFormatOptionsKeys() { return {"ODSaveOptionProcessIFF"}; }
};

}  // namespace od
