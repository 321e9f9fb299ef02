/*
 * Describes three Palm database options, two of which apply to one variant each. The field list
 * sets up the dialog, and isPropertyEnabled reads the current variant from the dialog state to
 * decide which dependent option is available.
 */
#include "Controllers/Dialogs/SaveOptions/ODSaveOptionsPDBDialog.h"

namespace od {

ODSaveOptionsPDBDialog::ODSaveOptionsPDBDialog()
    : ODSaveOptionsDialog(QStringLiteral("ODSaveOptionsPDBDialog"), localizedText("PDB (Palm)"), optionFields()) {}

std::shared_ptr<ODSaveOptionsPDBDialog> ODSaveOptionsPDBDialog::saveOptionsPDBDialogWithStorage(
    ODSaveOptionsStorage storage) {
  return makeSaveOptionsDialog<ODSaveOptionsPDBDialog>(std::move(storage));
}

std::vector<ODSaveOptionField> ODSaveOptionsPDBDialog::optionFields() {
  // The image viewer database is written raw or run-length coded; the photo database
  // holds JPEG data and may carry the photo application's creator.
  return {
      optionField("variant", "ODSaveOptionPalmVariant", ODSaveOptionKind::integer, "Variant:")
          .withChoices({{0, "Palm Database Picture"}, {1, "Palm Photo"}}),
      optionField("fireViewerCompression", "ODSaveOptionFireViewerCompression", ODSaveOptionKind::integer,
                  "FireViewer Compression:")
          .withChoices({{0, "None"}, {1, "RLE"}}),
      optionField("usePalmCreator", "ODSaveOptionUsePalmCreator", ODSaveOptionKind::integer, "Use Palm Photo Creator")
          .asCheckBox(),
  };
}

bool ODSaveOptionsPDBDialog::isPropertyEnabled(const std::string& property) const {
  // Variant 0 gives photo = false, so the compression is enabled and the creator box is not;
  // variant 1 swaps them. Any value other than 1 counts as the picture database.
  const bool photo = state().integer("variant") == 1;
  if (property == "fireViewerCompression") return !photo;
  if (property == "usePalmCreator") return photo;
  // The variant lands here and stays enabled, so the user can switch back.
  return true;
}

std::set<std::string> ODSaveOptionsPDBDialog::saveFormatOptionsKeys() {
  return saveFormatOptionsKeysOf<ODSaveOptionsPDBDialog>();
}

}  // namespace od
