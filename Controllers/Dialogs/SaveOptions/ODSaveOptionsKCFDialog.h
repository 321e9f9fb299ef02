// The KISS save options (save format 46): color table file (kcf) "Do not create" or "Create", stored under
// "ODSaveOptionKCFGenerate" as 1 or 2.
#pragma once

#include "Controllers/Dialogs/SaveOptions/ODSaveOptionsGenericDialog.h"

namespace od {

class ODSaveOptionsKCFDialog final : public ODSaveOptionsGenericDialog {
 public:
  ODSaveOptionsKCFDialog();
  static std::shared_ptr<ODSaveOptionsKCFDialog> saveOptionsKCFDialogWithStorage(ODSaveOptionsStorage storage);
  static std::vector<ODSaveOptionField> optionFields();
  static std::set<std::string> saveFormatOptionsKeys() { return {"ODSaveOptionKCFGenerate"}; }
};

}  // namespace od
