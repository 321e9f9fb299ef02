/*
 * Sets up the generic two-choice dialog for TGA compression. The constructor and optionFields pass
 * the same labels, key and number, and the key stands once more in saveFormatOptionsKeys, so a
 * change must be made in every place.
 */
#include "Controllers/Dialogs/SaveOptions/ODSaveOptionsTGADialog.h"

namespace od {

ODSaveOptionsTGADialog::ODSaveOptionsTGADialog()
    : ODSaveOptionsGenericDialog("TGA", "Compression:", "None", "RLE", "ODSaveOptionProcessTGA", 1) {}

std::shared_ptr<ODSaveOptionsTGADialog> ODSaveOptionsTGADialog::saveOptionsTGADialogWithStorage(
    ODSaveOptionsStorage storage) {
  return makeSaveOptionsDialog<ODSaveOptionsTGADialog>(std::move(storage));
}

std::vector<ODSaveOptionField> ODSaveOptionsTGADialog::optionFields() {
  return fieldsFor("Compression:", "None", "RLE", "ODSaveOptionProcessTGA", 1);
}

}  // namespace od
