#include "Controllers/Dialogs/SaveOptions/ODSaveOptionsSWFDialog.h"

namespace od {

ODSaveOptionsSWFDialog::ODSaveOptionsSWFDialog() : ODSaveOptionsDialog(QStringLiteral("ODSaveOptionsSWFDialog"), localizedText("SWF"), optionFields()) {}

std::shared_ptr<ODSaveOptionsSWFDialog> ODSaveOptionsSWFDialog::saveOptionsSWFDialogWithStorage(ODSaveOptionsStorage storage) {
  auto dialog = std::make_shared<ODSaveOptionsSWFDialog>();
  dialog->setStorage(std::move(storage));
  return dialog;
}

std::vector<ODSaveOptionField> ODSaveOptionsSWFDialog::optionFields() {
  return {
      optionField("jpegQuality", "ODSaveOptionSWFQuality", ODSaveOptionKind::integer, "JPEG Quality:"),
  };
}

std::set<std::string> ODSaveOptionsSWFDialog::saveFormatOptionsKeys() { return saveFormatOptionsKeysOf<ODSaveOptionsSWFDialog>(); }

}  // namespace od
