/*
 * Offers a single number, the JPEG quality, in a dialog tied to the storage given to the factory.
 * The field has neither a clamp nor a list of choices, so this table sets no range for it.
 */
#include "Controllers/Dialogs/SaveOptions/ODSaveOptionsSWFDialog.h"

namespace od {

ODSaveOptionsSWFDialog::ODSaveOptionsSWFDialog()
    : ODSaveOptionsDialog(QStringLiteral("ODSaveOptionsSWFDialog"), localizedText("SWF"), optionFields()) {}

std::shared_ptr<ODSaveOptionsSWFDialog> ODSaveOptionsSWFDialog::saveOptionsSWFDialogWithStorage(
    ODSaveOptionsStorage storage) {
  return makeSaveOptionsDialog<ODSaveOptionsSWFDialog>(std::move(storage));
}

std::vector<ODSaveOptionField> ODSaveOptionsSWFDialog::optionFields() {
  return {
      optionField("jpegQuality", "ODSaveOptionSWFQuality", ODSaveOptionKind::integer, "JPEG Quality:"),
  };
}

std::set<std::string> ODSaveOptionsSWFDialog::saveFormatOptionsKeys() {
  return saveFormatOptionsKeysOf<ODSaveOptionsSWFDialog>();
}

}  // namespace od
