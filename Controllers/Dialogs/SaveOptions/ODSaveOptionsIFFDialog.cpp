/*
 * Fixes the generic dialog's texts, key and offset for one compression question. The constructor
 * and optionFields pass the same arguments separately, so a change to one must be repeated in the
 * other.
 */
#include "Controllers/Dialogs/SaveOptions/ODSaveOptionsIFFDialog.h"

namespace od {

ODSaveOptionsIFFDialog::ODSaveOptionsIFFDialog()
    : ODSaveOptionsGenericDialog("IFF", "Compression:", "None", "RLE", "ODSaveOptionProcessIFF", 1) {}

std::shared_ptr<ODSaveOptionsIFFDialog> ODSaveOptionsIFFDialog::saveOptionsIFFDialogWithStorage(
    ODSaveOptionsStorage storage) {
  return makeSaveOptionsDialog<ODSaveOptionsIFFDialog>(std::move(storage));
}

std::vector<ODSaveOptionField> ODSaveOptionsIFFDialog::optionFields() {
  return fieldsFor("Compression:", "None", "RLE", "ODSaveOptionProcessIFF", 1);
}

}  // namespace od
