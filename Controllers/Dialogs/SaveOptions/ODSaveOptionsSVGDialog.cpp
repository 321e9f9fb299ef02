/*
 * Lets the user pick the format of the embedded picture and ties the dialog to the given storage.
 * The clamp 0..2 spans the three listed choices, so a 5 is held at 2, PNG; a further format needs
 * both the list and the upper limit changed.
 */
#include "Controllers/Dialogs/SaveOptions/ODSaveOptionsSVGDialog.h"

namespace od {

ODSaveOptionsSVGDialog::ODSaveOptionsSVGDialog()
    : ODSaveOptionsDialog(QStringLiteral("ODSaveOptionsSVGDialog"), localizedText("SVG"), optionFields()) {}

std::shared_ptr<ODSaveOptionsSVGDialog> ODSaveOptionsSVGDialog::saveOptionsSVGDialogWithStorage(
    ODSaveOptionsStorage storage) {
  return makeSaveOptionsDialog<ODSaveOptionsSVGDialog>(std::move(storage));
}

std::vector<ODSaveOptionField> ODSaveOptionsSVGDialog::optionFields() {
  return {
      optionField("kind", "ODSaveOptionSVGKind", ODSaveOptionKind::integer, "Embedded Image:")
          .clampedTo(0, 2)
          .withChoices({{0, "GIF"}, {1, "JPEG"}, {2, "PNG"}}),
  };
}

std::set<std::string> ODSaveOptionsSVGDialog::saveFormatOptionsKeys() {
  return saveFormatOptionsKeysOf<ODSaveOptionsSVGDialog>();
}

}  // namespace od
