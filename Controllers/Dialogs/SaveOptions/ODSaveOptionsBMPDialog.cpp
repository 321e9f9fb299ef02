/*
 * Describes the BMP options as two integer choices and one switch, and gives them to the shared
 * dialog base at construction. The static functions supply fields, keys and defaults without a
 * dialog.
 */
#include "Controllers/Dialogs/SaveOptions/ODSaveOptionsBMPDialog.h"

#include "Backend/Shared/UserDefaults/ODUserDefaults.h"

namespace od {

ODSaveOptionsBMPDialog::ODSaveOptionsBMPDialog()
    : ODSaveOptionsDialog(QStringLiteral("ODSaveOptionsBMPDialog"), localizedText("BMP"), optionFields()) {}

std::shared_ptr<ODSaveOptionsBMPDialog> ODSaveOptionsBMPDialog::saveOptionsBMPDialogWithStorage(
    ODSaveOptionsStorage storage) {
  return makeSaveOptionsDialog<ODSaveOptionsBMPDialog>(std::move(storage));
}

std::vector<ODSaveOptionField> ODSaveOptionsBMPDialog::optionFields() {
  // The number in each choice is what gets stored, and the text is only its label, so labels can
  // be reworded but numbers must keep their meaning.
  return {
      optionField("versionBMP", "ODSaveOptionBMPVersion", ODSaveOptionKind::integer, "Version:")
          .withChoices({{0, "Windows"}, {1, "OS/2 (Bitmap Array)"}}),
      optionField("compressionBMP", "ODSaveOptionBMPCompression", ODSaveOptionKind::integer, "Compression:")
          .withChoices({{0, "None"}, {1, "RLE4/RLE8"}}),
      optionField("reduceTo1Bit", "ODSaveOptionBMPReduce", ODSaveOptionKind::boolean, "Reduce to 1 bit when possible"),
  };
}

std::set<std::string> ODSaveOptionsBMPDialog::saveFormatOptionsKeys() {
  return {"ODSaveOptionBMPVersion", "ODSaveOptionBMPCompression"};
}

void ODSaveOptionsBMPDialog::setPropertyDefaultsTo(ODOrderedDictionary& defaults) {
  // Fills the caller's dictionary through the shared helper, which is told the format by name.
  addSaveOptionDialogDefaults(defaults, "BMP");
}

}  // namespace od
