#include "Controllers/Dialogs/SaveOptions/ODSaveOptionsXBMDialog.h"

namespace od {

ODSaveOptionsXBMDialog::ODSaveOptionsXBMDialog()
    : ODSaveOptionsGenericDialog("XBM", "Version:", "X10", "X11", "ODSaveOptionXBMVersion", 1) {}

std::shared_ptr<ODSaveOptionsXBMDialog> ODSaveOptionsXBMDialog::saveOptionsXBMDialogWithStorage(ODSaveOptionsStorage storage) {
  auto dialog = std::make_shared<ODSaveOptionsXBMDialog>();
  dialog->setStorage(std::move(storage));
  return dialog;
}

std::vector<ODSaveOptionField> ODSaveOptionsXBMDialog::optionFields() {
  return fieldsFor("Version:", "X10", "X11", "ODSaveOptionXBMVersion", 1);
}

}  // namespace od
