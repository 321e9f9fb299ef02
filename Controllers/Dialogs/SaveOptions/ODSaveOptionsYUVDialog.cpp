/*
 * Sets up the generic two-choice dialog for Diskus files; its last argument 1 is the number stored
 * for "NTSC", so "PAL" stores 2, and the field list repeats the constructor's values.
 */
#include "Controllers/Dialogs/SaveOptions/ODSaveOptionsYUVDialog.h"

namespace od {

ODSaveOptionsYUVDialog::ODSaveOptionsYUVDialog()
    : ODSaveOptionsGenericDialog("Diskus (YUV)", "Format:", "NTSC", "PAL", "ODSaveOptionYUVFormat", 1) {}

std::shared_ptr<ODSaveOptionsYUVDialog> ODSaveOptionsYUVDialog::saveOptionsYUVDialogWithStorage(
    ODSaveOptionsStorage storage) {
  return makeSaveOptionsDialog<ODSaveOptionsYUVDialog>(std::move(storage));
}

std::vector<ODSaveOptionField> ODSaveOptionsYUVDialog::optionFields() {
  return fieldsFor("Format:", "NTSC", "PAL", "ODSaveOptionYUVFormat", 1);
}

}  // namespace od
