/*
 * Describes the DDS options as a table with one row, from which the base class builds the pop-up
 * and moves the value, and from which the key set is derived.
 */
#include "Controllers/Dialogs/SaveOptions/ODSaveOptionsDDSDialog.h"

namespace od {

ODSaveOptionsDDSDialog::ODSaveOptionsDDSDialog()
    : ODSaveOptionsDialog(QStringLiteral("ODSaveOptionsDDSDialog"), localizedText("DDS"), optionFields()) {}

std::shared_ptr<ODSaveOptionsDDSDialog> ODSaveOptionsDDSDialog::saveOptionsDDSDialogWithStorage(
    ODSaveOptionsStorage storage) {
  return makeSaveOptionsDialog<ODSaveOptionsDDSDialog>(std::move(storage));
}

std::vector<ODSaveOptionField> ODSaveOptionsDDSDialog::optionFields() {
  // A stored value outside 0..3 is clamped on load: 7 shows as DXT5, and OK then writes 3.
  return {
      optionField("options", "ODSaveOptionDDSFormat", ODSaveOptionKind::integer, "Compression:")
          .clampedTo(0, 3)
          .withChoices({{0, "DXT1"}, {1, "DXT1 (1-bit alpha)"}, {2, "DXT3"}, {3, "DXT5"}}),
  };
}

std::set<std::string> ODSaveOptionsDDSDialog::saveFormatOptionsKeys() {
  return saveFormatOptionsKeysOf<ODSaveOptionsDDSDialog>();
}

}  // namespace od
