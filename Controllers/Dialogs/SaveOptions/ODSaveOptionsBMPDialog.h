// The BMP save options (save format 9): the file version, run-length compression and the reduction of
// near-black-and-white images to 1 bit.
#pragma once

#include "Controllers/Dialogs/SaveOptions/ODSaveOptionsDialog.h"

namespace od {

class ODSaveOptionsBMPDialog final : public ODSaveOptionsDialog {
 public:
  ODSaveOptionsBMPDialog();
  static std::shared_ptr<ODSaveOptionsBMPDialog> saveOptionsBMPDialogWithStorage(ODSaveOptionsStorage storage);
  static std::vector<ODSaveOptionField> optionFields();
  static std::set<std::string> saveFormatOptionsKeys();
  /// Stores every option key with its default, overwriting.
  static void setPropertyDefaultsTo(ODOrderedDictionary& defaults);
};

}  // namespace od
