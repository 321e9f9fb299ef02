/*
 * Offers a single compression choice, None or RLE, through the generic dialog. The constructor and
 * the static field list each spell out the same label, choices, key and trailing 1, so change them
 * together.
 */
#include "Controllers/Dialogs/SaveOptions/ODSaveOptionsMBNDialog.h"

namespace od {

ODSaveOptionsMBNDialog::ODSaveOptionsMBNDialog()
    : ODSaveOptionsGenericDialog("PSION 5 (MBM)", "Compression:", "None", "RLE", "ODSaveOptionMBNCompressionRLE", 1) {}

std::shared_ptr<ODSaveOptionsMBNDialog> ODSaveOptionsMBNDialog::saveOptionsMBNDialogWithStorage(
    ODSaveOptionsStorage storage) {
  return makeSaveOptionsDialog<ODSaveOptionsMBNDialog>(std::move(storage));
}

std::vector<ODSaveOptionField> ODSaveOptionsMBNDialog::optionFields() {
  return fieldsFor("Compression:", "None", "RLE", "ODSaveOptionMBNCompressionRLE", 1);
}

}  // namespace od
