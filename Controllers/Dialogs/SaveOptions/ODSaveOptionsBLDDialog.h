// The BLD save options (save format 52): compression "None" or "RLE", stored under
// "ODSaveOptionBLDCompression" as 1 or 2.
#pragma once

#include "Controllers/Dialogs/SaveOptions/ODSaveOptionsGenericDialog.h"

namespace od {

class ODSaveOptionsBLDDialog final : public ODSaveOptionsGenericDialog {
 public:
  ODSaveOptionsBLDDialog();
  static std::shared_ptr<ODSaveOptionsBLDDialog> saveOptionsBLDDialogWithStorage(ODSaveOptionsStorage storage);
  static std::vector<ODSaveOptionField> optionFields();
  static std::set<std::string> saveFormatOptionsKeys() { return {"ODSaveOptionBLDCompression"}; }
};

}  // namespace od
