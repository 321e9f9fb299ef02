// The PSION 5 (MBM) save options (save format 41): compression "None" or "RLE", stored under
// "ODSaveOptionMBNCompressionRLE" as 1 or 2.
#pragma once

#include "Controllers/Dialogs/SaveOptions/ODSaveOptionsGenericDialog.h"

namespace od {

class ODSaveOptionsMBNDialog final : public ODSaveOptionsGenericDialog {
 public:
  ODSaveOptionsMBNDialog();
  static std::shared_ptr<ODSaveOptionsMBNDialog> saveOptionsMBNDialogWithStorage(ODSaveOptionsStorage storage);
  static std::vector<ODSaveOptionField> optionFields();
  static std::set<std::string> saveFormatOptionsKeys() { return {"ODSaveOptionMBNCompressionRLE"}; }
};

}  // namespace od
