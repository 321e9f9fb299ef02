/*
 * Feeds the generic two-choice dialog its WMF values; the constructor and the field list each
 * spell out the label, titles, key and first stored value 0, so they must change together.
 */
#include "Controllers/Dialogs/SaveOptions/ODSaveOptionsWMFDialog.h"

namespace od {

ODSaveOptionsWMFDialog::ODSaveOptionsWMFDialog()
    : ODSaveOptionsGenericDialog("WMF", "Compression:", "None", "RLE4/RLE8", "ODSaveOptionWMFCompression", 0) {}

std::shared_ptr<ODSaveOptionsWMFDialog> ODSaveOptionsWMFDialog::saveOptionsWMFDialogWithStorage(
    ODSaveOptionsStorage storage) {
  return makeSaveOptionsDialog<ODSaveOptionsWMFDialog>(std::move(storage));
}

std::vector<ODSaveOptionField> ODSaveOptionsWMFDialog::optionFields() {
  return fieldsFor("Compression:", "None", "RLE4/RLE8", "ODSaveOptionWMFCompression", 0);
}

}  // namespace od
