/*
 * Sets up the generic two-choice dialog for BLD compression.
 */
#include "Controllers/Dialogs/SaveOptions/ODSaveOptionsBLDDialog.h"

namespace od {

ODSaveOptionsBLDDialog::ODSaveOptionsBLDDialog()
    : ODSaveOptionsGenericDialog("BLD", "Compression:", "None", "RLE", "ODSaveOptionBLDCompression", 1) {}

std::shared_ptr<ODSaveOptionsBLDDialog> ODSaveOptionsBLDDialog::saveOptionsBLDDialogWithStorage(
    ODSaveOptionsStorage storage) {
  return makeSaveOptionsDialog<ODSaveOptionsBLDDialog>(std::move(storage));
}

std::vector<ODSaveOptionField> ODSaveOptionsBLDDialog::optionFields() {
  // Must repeat the constructor's arguments, or the static field list and the dialog disagree. The
  // final 1 stores None as 1 and RLE as 2.
  return fieldsFor("Compression:", "None", "RLE", "ODSaveOptionBLDCompression", 1);
}

}  // namespace od
