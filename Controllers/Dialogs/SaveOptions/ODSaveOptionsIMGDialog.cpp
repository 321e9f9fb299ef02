/*
 * Fixes the generic dialog's texts, key and offset for the question how 24 bit images are laid
 * out. The arguments stand in both the constructor and optionFields and must stay equal.
 */
#include "Controllers/Dialogs/SaveOptions/ODSaveOptionsIMGDialog.h"

namespace od {

ODSaveOptionsIMGDialog::ODSaveOptionsIMGDialog()
    : ODSaveOptionsGenericDialog("IMG/XIMG", "24 Bit:", "24 Planes", "One Plane", "ODSaveOptionProcessIMG", 1) {}

std::shared_ptr<ODSaveOptionsIMGDialog> ODSaveOptionsIMGDialog::saveOptionsIMGDialogWithStorage(
    ODSaveOptionsStorage storage) {
  return makeSaveOptionsDialog<ODSaveOptionsIMGDialog>(std::move(storage));
}

std::vector<ODSaveOptionField> ODSaveOptionsIMGDialog::optionFields() {
  return fieldsFor("24 Bit:", "24 Planes", "One Plane", "ODSaveOptionProcessIMG", 1);
}

}  // namespace od
