// The SGI save options (save format 22): grey or colour, uncompressed or run-length.
#pragma once

#include "Controllers/Dialogs/SaveOptions/ODSaveOptionsDialog.h"

namespace od {

class ODSaveOptionsSGIDialog final : public ODSaveOptionsDialog {
 public:
  ODSaveOptionsSGIDialog();
  static std::shared_ptr<ODSaveOptionsSGIDialog> saveOptionsSGIDialogWithStorage(ODSaveOptionsStorage storage);
  static std::vector<ODSaveOptionField> optionFields();
  static std::set<std::string> saveFormatOptionsKeys();
};

}  // namespace od
