// The raw pixel data save options (save format 28): which of width, height and depth go
// into the small header and how wide, the header's byte order, the pixel byte order and
// whether the channels of a pixel are written together. The C header save options (save
// format 79): tiles, the palette and the names of the C identifiers.
#pragma once

#include "Controllers/Dialogs/SaveOptions/ODSaveOptionsDialog.h"

namespace od {

class ODSaveOptionsRAWDialog final : public ODSaveOptionsDialog {
 public:
  ODSaveOptionsRAWDialog();
  static std::shared_ptr<ODSaveOptionsRAWDialog> saveOptionsRAWDialogWithStorage(ODSaveOptionsStorage storage);
  static std::vector<ODSaveOptionField> optionFields();
  static std::set<std::string> saveFormatOptionsKeys() { return saveFormatOptionsKeysOf<ODSaveOptionsRAWDialog>(); }
};

class ODSaveOptionsHeaderDialog final : public ODSaveOptionsDialog {
 public:
  ODSaveOptionsHeaderDialog();
  static std::shared_ptr<ODSaveOptionsHeaderDialog> saveOptionsHeaderDialogWithStorage(ODSaveOptionsStorage storage);
  static std::vector<ODSaveOptionField> optionFields();
  static std::set<std::string> saveFormatOptionsKeys() {
    return saveFormatOptionsKeysOf<ODSaveOptionsHeaderDialog>();
  }
  /// A tile size as it is stored: even, in 2..32 (7 → 6, 33 → 32, 1 → 2).
  static std::int64_t storedTileSize(std::int64_t size);

  void performOk() override;
};

}  // namespace od
