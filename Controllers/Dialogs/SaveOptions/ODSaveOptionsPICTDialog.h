// The PICT save options (save format 1): whether the colour profile goes with the picture.
// The PICT resource options (save formats 18 and 34): where the picture resource goes,
// its number and the creator code of the written file.
#pragma once

#include "Controllers/Dialogs/SaveOptions/ODSaveOptionsDialog.h"

class QLineEdit;

namespace od {

class ODSaveOptionsPICTDialog final : public ODSaveOptionsDialog {
 public:
  ODSaveOptionsPICTDialog();
  static std::shared_ptr<ODSaveOptionsPICTDialog> saveOptionsPICTDialogWithStorage(ODSaveOptionsStorage storage);
  static std::vector<ODSaveOptionField> optionFields();
  static std::set<std::string> saveFormatOptionsKeys() { return saveFormatOptionsKeysOf<ODSaveOptionsPICTDialog>(); }
};

/// A creator code as the file system takes it: four characters (cut, or filled with
/// blanks at the end), in capitals.
std::string normalizedCreatorString(const std::string& creator);

class ODSaveOptionsPICTResDialog final : public ODSaveOptionsDialog {
 public:
  ODSaveOptionsPICTResDialog();
  static std::shared_ptr<ODSaveOptionsPICTResDialog> saveOptionsPICTResDialogWithOptions(
      ODSaveOptionsStorage storage);
  static std::vector<ODSaveOptionField> optionFields();
  static std::set<std::string> saveFormatOptionsKeys() {
    return saveFormatOptionsKeysOf<ODSaveOptionsPICTResDialog>();
  }

  std::string creatorString() const { return state().string("creatorString"); }
  void setCreatorString(const std::string& creator) {
    state().setString("creatorString", normalizedCreatorString(creator));
  }
  QLineEdit* creatorField() const;

  void prepareToShow() override;

 protected:
  void didBuildWindow(QDialog* window) override;

 private:
  /// The creator field's text normalised as it is typed, the caret kept in place.
  void controlTextDidChange();
};

}  // namespace od
