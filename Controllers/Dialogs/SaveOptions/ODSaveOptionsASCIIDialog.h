// The Text Picture (ASCII) save options (save format 35): the extensions that name the channel a text picture file
// holds.
#pragma once

#include "Controllers/Dialogs/SaveOptions/ODSaveOptionsDialog.h"

namespace od {

class ODSaveOptionsASCIIDialog final : public ODSaveOptionsDialog {
 public:
  ODSaveOptionsASCIIDialog();
  static std::shared_ptr<ODSaveOptionsASCIIDialog> saveOptionsASCIIDialogWithStorage(ODSaveOptionsStorage storage);
  static std::vector<ODSaveOptionField> optionFields();
  static std::set<std::string> saveFormatOptionsKeys();
};

}  // namespace od
