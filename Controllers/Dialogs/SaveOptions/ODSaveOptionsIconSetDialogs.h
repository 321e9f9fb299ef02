// The icon set save options (save formats 83 and 90): all icon sizes (0) or one size of
// the set's list. The value is not clamped.
#pragma once

#include "Controllers/Dialogs/SaveOptions/ODSaveOptionsDialog.h"

namespace od {

class ODSaveOptionsAppleMacOSIconDialog final : public ODSaveOptionsDialog {
 public:
  ODSaveOptionsAppleMacOSIconDialog();
  static std::shared_ptr<ODSaveOptionsAppleMacOSIconDialog> saveOptionsAppleMacOSIconDialogWithStorage(
      ODSaveOptionsStorage storage);
  static std::vector<ODSaveOptionField> optionFields();
  static std::set<std::string> saveFormatOptionsKeys() {
    return saveFormatOptionsKeysOf<ODSaveOptionsAppleMacOSIconDialog>();
  }
  void setIconVariants(std::int64_t variants) { state().setInteger("iconVariants", variants); }
};

class ODSaveOptionsAppleiOSIconDialog final : public ODSaveOptionsDialog {
 public:
  ODSaveOptionsAppleiOSIconDialog();
  static std::shared_ptr<ODSaveOptionsAppleiOSIconDialog> saveOptionsAppleiOSIconDialogWithStorage(
      ODSaveOptionsStorage storage);
  static std::vector<ODSaveOptionField> optionFields();
  static std::set<std::string> saveFormatOptionsKeys() {
    return saveFormatOptionsKeysOf<ODSaveOptionsAppleiOSIconDialog>();
  }
  void setIconVariants(std::int64_t variants) { state().setInteger("iconVariants", variants); }
};

}  // namespace od
