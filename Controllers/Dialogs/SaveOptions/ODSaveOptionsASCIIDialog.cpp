/*
 * Describes the text picture options as four string fields and hands them, with the window name
 * and title, to the shared dialog base, which does the rest.
 */
#include "Controllers/Dialogs/SaveOptions/ODSaveOptionsASCIIDialog.h"

namespace od {

ODSaveOptionsASCIIDialog::ODSaveOptionsASCIIDialog()
    : ODSaveOptionsDialog(QStringLiteral("ODSaveOptionsASCIIDialog"), localizedText("Text Picture (ASCII)"),
                          optionFields()) {}

std::shared_ptr<ODSaveOptionsASCIIDialog> ODSaveOptionsASCIIDialog::saveOptionsASCIIDialogWithStorage(
    ODSaveOptionsStorage storage) {
  return makeSaveOptionsDialog<ODSaveOptionsASCIIDialog>(std::move(storage));
}

std::vector<ODSaveOptionField> ODSaveOptionsASCIIDialog::optionFields() {
  // Each field pairs a property name with its storage key. Changing a storage key cuts the option
  // off from values already stored under the old one.
  return {
      optionField("extensionRed", "ODSaveOptionASCIIExtensionRed", ODSaveOptionKind::string, "Red:"),
      optionField("extensionGreen", "ODSaveOptionASCIIExtensionGreen", ODSaveOptionKind::string, "Green:"),
      optionField("extensionBlue", "ODSaveOptionASCIIExtensionBlue", ODSaveOptionKind::string, "Blue:"),
      optionField("extensionGray", "ODSaveOptionASCIIExtensionGray", ODSaveOptionKind::string, "Gray:"),
  };
}

// The shared template builds the set for this class, so no second list is kept here.
std::set<std::string> ODSaveOptionsASCIIDialog::saveFormatOptionsKeys() {
  return saveFormatOptionsKeysOf<ODSaveOptionsASCIIDialog>();
}

}  // namespace od
