// The SVG save options (save format 72): the kind of picture embedded in the drawing.
#pragma once

#include "Controllers/Dialogs/SaveOptions/ODSaveOptionsDialog.h"

namespace od {

class ODSaveOptionsSVGDialog final : public ODSaveOptionsDialog {
 public:
  ODSaveOptionsSVGDialog();
  static std::shared_ptr<ODSaveOptionsSVGDialog> saveOptionsSVGDialogWithStorage(ODSaveOptionsStorage storage);
  static std::vector<ODSaveOptionField> optionFields();
  static std::set<std::string> saveFormatOptionsKeys();
};

}  // namespace od
