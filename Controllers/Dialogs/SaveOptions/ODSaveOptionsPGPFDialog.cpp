/*
 * Declares the compression, size and creator options as a static field list, which the constructor
 * passes to the base dialog.
 */
#include "Controllers/Dialogs/SaveOptions/ODSaveOptionsPGPFDialog.h"

namespace od {

ODSaveOptionsPGPFDialog::ODSaveOptionsPGPFDialog()
    : ODSaveOptionsDialog(QStringLiteral("ODSaveOptionsPGPFDialog"), localizedText("Sony CLIE"), optionFields()) {}

std::shared_ptr<ODSaveOptionsPGPFDialog> ODSaveOptionsPGPFDialog::saveOptionsPGPFDialogWithStorage(
    ODSaveOptionsStorage storage) {
  return makeSaveOptionsDialog<ODSaveOptionsPGPFDialog>(std::move(storage));
}

std::vector<ODSaveOptionField> ODSaveOptionsPGPFDialog::optionFields() {
  // The clamp bounds compression to the two states a check box can show, while size has no range
  // here. The usePalmCreator key is also used by the PDB dialog, so a change to its meaning
  // affects both.
  return {
      optionField("compression", "ODSaveOptionSonyClieCompression", ODSaveOptionKind::integer, "Compression")
          .clampedTo(0, 1)
          .asCheckBox(),
      optionField("size", "ODSaveOptionPGPFResize", ODSaveOptionKind::integer, "Size:"),
      optionField("usePalmCreator", "ODSaveOptionUsePalmCreator", ODSaveOptionKind::integer,
                  "Use the Palm viewer's creator")
          .asCheckBox(),
  };
}

std::set<std::string> ODSaveOptionsPGPFDialog::saveFormatOptionsKeys() {
  return saveFormatOptionsKeysOf<ODSaveOptionsPGPFDialog>();
}

}  // namespace od
