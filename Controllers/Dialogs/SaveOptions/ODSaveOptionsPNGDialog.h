// The PNG save options (save format 26): interlacing, the row filter, XMP, the colour profile and lossy compression. It
// holds only the values: the dispatcher moves them from and to the options storage.
#pragma once

#include "Controllers/Dialogs/SaveOptions/ODSaveOptionsDialog.h"

namespace od {

class ODSaveOptionsPNGDialog final : public ODSaveOptionsDialog {
 public:
  ODSaveOptionsPNGDialog();
  static std::shared_ptr<ODSaveOptionsPNGDialog> saveOptionsPNGDialog();
  static std::vector<ODSaveOptionField> optionFields();
  /// Stores every option key with its default, overwriting.
  static void setPropertyDefaultsTo(ODOrderedDictionary& defaults);

 protected:
  bool readsStorage() const override { return false; }
};

}  // namespace od
