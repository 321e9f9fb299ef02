// The IMG/XIMG save options (save format 7): 24 bit "24 Planes" or "One Plane", stored under
// "ODSaveOptionProcessIMG" as 1 or 2.
#pragma once

#include "Controllers/Dialogs/SaveOptions/ODSaveOptionsGenericDialog.h"

namespace od {

class ODSaveOptionsIMGDialog final : public ODSaveOptionsGenericDialog {
 public:
  ODSaveOptionsIMGDialog();
  static std::shared_ptr<ODSaveOptionsIMGDialog> saveOptionsIMGDialogWithStorage(ODSaveOptionsStorage storage);
  static std::vector<ODSaveOptionField> optionFields();
  static std::set<std::string> saveFormatOptionsKeys() { return {"ODSaveOptionProcessIMG"}; }
};

}  // namespace od
