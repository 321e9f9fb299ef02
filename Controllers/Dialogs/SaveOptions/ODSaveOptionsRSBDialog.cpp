/*
 * Offers one number, the RSB variant, held to 0..3, so a 7 becomes 3, in a dialog tied to the
 * storage given to the factory. The table gives the four values no names, unlike the SGI one.
 */
#include "Controllers/Dialogs/SaveOptions/ODSaveOptionsRSBDialog.h"

namespace od {

ODSaveOptionsRSBDialog::ODSaveOptionsRSBDialog()
    : ODSaveOptionsDialog(QStringLiteral("ODSaveOptionsRSBDialog"), localizedText("RSB"), optionFields()) {}

std::shared_ptr<ODSaveOptionsRSBDialog> ODSaveOptionsRSBDialog::saveOptionsRSBDialogWithStorage(
    ODSaveOptionsStorage storage) {
  return makeSaveOptionsDialog<ODSaveOptionsRSBDialog>(std::move(storage));
}

std::vector<ODSaveOptionField> ODSaveOptionsRSBDialog::optionFields() {
  return {
      optionField("variant", "ODSaveOptionRSBKind", ODSaveOptionKind::integer, "Variant:").clampedTo(0, 3),
  };
}

std::set<std::string> ODSaveOptionsRSBDialog::saveFormatOptionsKeys() {
  return saveFormatOptionsKeysOf<ODSaveOptionsRSBDialog>();
}

}  // namespace od
