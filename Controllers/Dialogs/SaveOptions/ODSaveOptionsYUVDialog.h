// The Diskus (YUV) save options (save format 65): format "NTSC" or "PAL", stored under
// "ODSaveOptionYUVFormat" as 1 or 2.
#pragma once

#include "Controllers/Dialogs/SaveOptions/ODSaveOptionsGenericDialog.h"

namespace od {

class ODSaveOptionsYUVDialog final : public ODSaveOptionsGenericDialog {
 public:
  ODSaveOptionsYUVDialog();
  static std::shared_ptr<ODSaveOptionsYUVDialog> saveOptionsYUVDialogWithStorage(ODSaveOptionsStorage storage);
  static std::vector<ODSaveOptionField> optionFields();
  static std::set<std::string> saveFormatOptionsKeys() { return {"ODSaveOptionYUVFormat"}; }
};

}  // namespace od
