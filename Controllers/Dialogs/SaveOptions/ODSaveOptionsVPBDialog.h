// The Quantel VPB save options (save format 39): the pixel ratio. It holds only the values: the dispatcher moves them
// from and to the options storage.
#pragma once

#include "Controllers/Dialogs/SaveOptions/ODSaveOptionsDialog.h"

namespace od {

class ODSaveOptionsVPBDialog final : public ODSaveOptionsDialog {
 public:
  ODSaveOptionsVPBDialog();
  static std::shared_ptr<ODSaveOptionsVPBDialog> saveOptionsVPBDialog();
  static std::vector<ODSaveOptionField> optionFields();
  static std::set<std::string> saveFormatOptionsKeys();
  /// Stores every option key with its default, overwriting.
  static void setPropertyDefaultsTo(ODOrderedDictionary& defaults);

 protected:
  bool readsStorage() const override { return false; }
};

}  // namespace od
