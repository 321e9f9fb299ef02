/*
 * Configures the generic two-choice dialog for XBM, where the last argument 1 makes "X10" store 1
 * and "X11" store 2; the constructor and the field list must keep matching values.
 */
#include "Controllers/Dialogs/SaveOptions/ODSaveOptionsXBMDialog.h"

namespace od {

ODSaveOptionsXBMDialog::ODSaveOptionsXBMDialog()
    : ODSaveOptionsGenericDialog("XBM", "Version:", "X10", "X11", "ODSaveOptionXBMVersion", 1) {}

std::shared_ptr<ODSaveOptionsXBMDialog> ODSaveOptionsXBMDialog::saveOptionsXBMDialogWithStorage(
    ODSaveOptionsStorage storage) {
  return makeSaveOptionsDialog<ODSaveOptionsXBMDialog>(std::move(storage));
}

std::vector<ODSaveOptionField> ODSaveOptionsXBMDialog::optionFields() {
  return fieldsFor("Version:", "X10", "X11", "ODSaveOptionXBMVersion", 1);
}

}  // namespace od
