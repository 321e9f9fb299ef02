#include "Controllers/Dialogs/SaveOptions/ODSaveOptionsYUVDialog.h"

namespace od {

ODSaveOptionsYUVDialog::ODSaveOptionsYUVDialog()
    : ODSaveOptionsGenericDialog("Diskus (YUV)", "Format:", "NTSC", "PAL", "ODSaveOptionYUVFormat", 1) {}

std::shared_ptr<ODSaveOptionsYUVDialog> ODSaveOptionsYUVDialog::saveOptionsYUVDialogWithStorage(ODSaveOptionsStorage storage) {
  auto dialog = std::make_shared<ODSaveOptionsYUVDialog>();
  dialog->setStorage(std::move(storage));
  return dialog;
}

std::vector<ODSaveOptionField> ODSaveOptionsYUVDialog::optionFields() {
  return fieldsFor("Format:", "NTSC", "PAL", "ODSaveOptionYUVFormat", 1);
}

}  // namespace od
