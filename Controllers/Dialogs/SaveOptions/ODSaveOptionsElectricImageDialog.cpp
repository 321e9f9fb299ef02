/*
 * Supplies a single integer field to the shared base dialog, with shared templates for creating
 * the dialog and collecting its keys.
 */
#include "Controllers/Dialogs/SaveOptions/ODSaveOptionsElectricImageDialog.h"

namespace od {

ODSaveOptionsElectricImageDialog::ODSaveOptionsElectricImageDialog()
    : ODSaveOptionsDialog(QStringLiteral("ODSaveOptionsElectricImageDialog"), localizedText("ElectricImage"),
                          optionFields()) {}

std::shared_ptr<ODSaveOptionsElectricImageDialog>
ODSaveOptionsElectricImageDialog::saveOptionsElectricImageDialogWithStorage(ODSaveOptionsStorage storage) {
  return makeSaveOptionsDialog<ODSaveOptionsElectricImageDialog>(std::move(storage));
}

// The field has neither choices nor bounds, so nothing here names or limits its numbers. It must
// stay static, since the base class receives the list before this object exists.
std::vector<ODSaveOptionField> ODSaveOptionsElectricImageDialog::optionFields() {
  return {
      optionField("options", "ODSaveOptionElectricImageKind", ODSaveOptionKind::integer, "Kind:"),
  };
}

std::set<std::string> ODSaveOptionsElectricImageDialog::saveFormatOptionsKeys() {
  return saveFormatOptionsKeysOf<ODSaveOptionsElectricImageDialog>();
}

}  // namespace od
