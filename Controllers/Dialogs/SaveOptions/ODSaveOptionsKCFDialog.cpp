/*
 * Sets up the generic two-choice dialog with the KISS texts and storage key; the constructor and
 * optionFields spell out the same label, choices, key and final 1, so a change belongs in both.
 */
#include "Controllers/Dialogs/SaveOptions/ODSaveOptionsKCFDialog.h"

namespace od {

ODSaveOptionsKCFDialog::ODSaveOptionsKCFDialog()
    : ODSaveOptionsGenericDialog("KISS", "Color Table File (KCF):", "Do not create", "Create",
                                 "ODSaveOptionKCFGenerate", 1) {}

std::shared_ptr<ODSaveOptionsKCFDialog> ODSaveOptionsKCFDialog::saveOptionsKCFDialogWithStorage(
    ODSaveOptionsStorage storage) {
  return makeSaveOptionsDialog<ODSaveOptionsKCFDialog>(std::move(storage));
}

std::vector<ODSaveOptionField> ODSaveOptionsKCFDialog::optionFields() {
  return fieldsFor("Color Table File (KCF):", "Do not create", "Create", "ODSaveOptionKCFGenerate", 1);
}

}  // namespace od
