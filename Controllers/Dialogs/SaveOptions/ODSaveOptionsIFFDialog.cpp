#include "Controllers/Dialogs/SaveOptions/ODSaveOptionsIFFDialog.h"

namespace od {

ODSaveOptionsIFFDialog::ODSaveOptionsIFFDialog()
    : ODSaveOptionsGenericDialog("IFF", "Compression:", "None", "RLE", "ODSaveOptionProcessIFF", 1) {}

std::shared_ptr<ODSaveOptionsIFFDialog> ODSaveOptionsIFFDialog::saveOptionsIFFDialogWithStorage(ODSaveOptionsStorage storage) {
  auto dialog = std::make_shared<ODSaveOptionsIFFDialog>();
  dialog->setStorage(std::move(storage));
  return dialog;
}

std::vector<ODSaveOptionField> ODSaveOptionsIFFDialog::optionFields() {
  return fieldsFor("Compression:", "None", "RLE", "ODSaveOptionProcessIFF", 1);
}

}  // namespace od
