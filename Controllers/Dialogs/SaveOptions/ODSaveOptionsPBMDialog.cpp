#include "Controllers/Dialogs/SaveOptions/ODSaveOptionsPBMDialog.h"

namespace od {

ODSaveOptionsPBMDialog::ODSaveOptionsPBMDialog() : ODSaveOptionsDialog(QStringLiteral("ODSaveOptionsPBMDialog"), localizedText("PBM/PGM/PPM"), optionFields()) {}

std::shared_ptr<ODSaveOptionsPBMDialog> ODSaveOptionsPBMDialog::saveOptionsPBMDialogWithStorage(ODSaveOptionsStorage storage) {
  auto dialog = std::make_shared<ODSaveOptionsPBMDialog>();
  dialog->setStorage(std::move(storage));
  return dialog;
}

std::vector<ODSaveOptionField> ODSaveOptionsPBMDialog::optionFields() {
  return {
      optionField("format", "ODSaveOptionPGMType", ODSaveOptionKind::integer, "Format:")
          .withOffset(1)
          .withChoices({{0, "Raw (Binary)"}, {1, "Plain (ASCII)"}}),
      optionField("storeCommentLine", "ODSaveOptionPGMComment", ODSaveOptionKind::integer, "Write a comment line")
          .asCheckBox(),
  };
}

std::set<std::string> ODSaveOptionsPBMDialog::saveFormatOptionsKeys() { return saveFormatOptionsKeysOf<ODSaveOptionsPBMDialog>(); }

}  // namespace od
