/*
 * Declares the format choice and the comment-line check box as a static field list, which the
 * constructor passes to the base dialog.
 */
#include "Controllers/Dialogs/SaveOptions/ODSaveOptionsPBMDialog.h"

namespace od {

ODSaveOptionsPBMDialog::ODSaveOptionsPBMDialog()
    : ODSaveOptionsDialog(QStringLiteral("ODSaveOptionsPBMDialog"), localizedText("PBM/PGM/PPM"), optionFields()) {}

std::shared_ptr<ODSaveOptionsPBMDialog> ODSaveOptionsPBMDialog::saveOptionsPBMDialogWithStorage(
    ODSaveOptionsStorage storage) {
  return makeSaveOptionsDialog<ODSaveOptionsPBMDialog>(std::move(storage));
}

std::vector<ODSaveOptionField> ODSaveOptionsPBMDialog::optionFields() {
  // Both fields are integers, the check box included. The format choices are numbered 0 and 1 and
  // carry an offset of 1, which the comment field does not have.
  return {
      optionField("format", "ODSaveOptionPGMType", ODSaveOptionKind::integer, "Format:")
          .withOffset(1)
          .withChoices({{0, "Raw (Binary)"}, {1, "Plain (ASCII)"}}),
      optionField("storeCommentLine", "ODSaveOptionPGMComment", ODSaveOptionKind::integer, "Write a comment line")
          .asCheckBox(),
  };
}

std::set<std::string> ODSaveOptionsPBMDialog::saveFormatOptionsKeys() {
  return saveFormatOptionsKeysOf<ODSaveOptionsPBMDialog>();
}

}  // namespace od
