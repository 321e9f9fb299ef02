// The XBM save options (save format 32): version "X10" or "X11", stored under
// "ODSaveOptionXBMVersion" as 1 or 2.
#pragma once

#include "Controllers/Dialogs/SaveOptions/ODSaveOptionsGenericDialog.h"

namespace od {

class ODSaveOptionsXBMDialog final : public ODSaveOptionsGenericDialog {
 public:
  ODSaveOptionsXBMDialog();
  static std::shared_ptr<ODSaveOptionsXBMDialog> saveOptionsXBMDialogWithStorage(ODSaveOptionsStorage storage);
  static std::vector<ODSaveOptionField> optionFields();
  static std::set<std::string> saveFormatOptionsKeys() { return {"ODSaveOptionXBMVersion"}; }
};

}  // namespace od
