/*
 * Describes the EPS settings as one list of fields and passes it to the shared base dialog, while
 * shared templates create the dialog and collect its keys from the class alone.
 */
#include "Controllers/Dialogs/SaveOptions/ODSaveOptionsEPSFDialog.h"

namespace od {

ODSaveOptionsEPSFDialog::ODSaveOptionsEPSFDialog()
    : ODSaveOptionsDialog(QStringLiteral("ODSaveOptionsEPSFDialog"), localizedText("EPS"), optionFields()) {}

std::shared_ptr<ODSaveOptionsEPSFDialog> ODSaveOptionsEPSFDialog::saveOptionsEPSFDialogWithStorage(
    ODSaveOptionsStorage storage) {
  return makeSaveOptionsDialog<ODSaveOptionsEPSFDialog>(std::move(storage));
}

// Static because the constructor calls it while the base class is still being set up. The bounds
// of the compression field, 0 to 2, are its first and last choice, so a further choice needs the
// upper bound raised with it.
std::vector<ODSaveOptionField> ODSaveOptionsEPSFDialog::optionFields() {
  return {
      optionField("compression", "ODSaveOptionEPSFProcess", ODSaveOptionKind::integer, "Compression:")
          .clampedTo(0, 2)
          .withChoices({{0, "None"}, {1, "RLE"}, {2, "JPEG"}}),
      optionField("preview", "ODSaveOptionEPSFPreview", ODSaveOptionKind::integer, "Preview:")
          .withChoices({{0, "None"}, {1, "8 Bit (inside the file)"}, {2, "Resource Fork"}, {3, "TIFF (DOS EPS)"}}),
      optionField("quality", "ODSaveOptionEPSFRateJPEG", ODSaveOptionKind::integer, "JPEG Quality:")
          .withChoices({{0, "Lowest"}, {1, "Low"}, {2, "Medium"}, {3, "High"}, {4, "Highest"}}),
      optionField("lineEnding", "ODSaveOptionEPSFLineEnding", ODSaveOptionKind::integer, "Line Ending:")
          .withChoices({{0, "CR"}, {1, "CR LF"}, {2, "LF"}}),
  };
}

std::set<std::string> ODSaveOptionsEPSFDialog::saveFormatOptionsKeys() {
  return saveFormatOptionsKeysOf<ODSaveOptionsEPSFDialog>();
}

}  // namespace od
