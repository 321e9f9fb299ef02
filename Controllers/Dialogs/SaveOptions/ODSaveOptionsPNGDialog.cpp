/*
 * Lists the PNG options as a table of property, storage key, value kind and label, and gives that
 * table to the shared dialog base. The factory takes no storage, so the caller must load the state
 * before showing the dialog and store it after an OK, as the slices dialog does.
 */
#include "Controllers/Dialogs/SaveOptions/ODSaveOptionsPNGDialog.h"

#include "Backend/Shared/UserDefaults/ODUserDefaults.h"

namespace od {

ODSaveOptionsPNGDialog::ODSaveOptionsPNGDialog()
    : ODSaveOptionsDialog(QStringLiteral("ODSaveOptionsPNGDialog"), localizedText("PNG"), optionFields()) {}

std::shared_ptr<ODSaveOptionsPNGDialog> ODSaveOptionsPNGDialog::saveOptionsPNGDialog() {
  return std::make_shared<ODSaveOptionsPNGDialog>();
}

std::vector<ODSaveOptionField> ODSaveOptionsPNGDialog::optionFields() {
  return {
      optionField("interlaced", "ODSavePNGInterlaced", ODSaveOptionKind::integer, "Interlaced").asCheckBox(),
      optionField("filter", "ODSavePNGFilter", ODSaveOptionKind::integer, "Filter:")
          .withChoices({{0, "None"}, {1, "Sub"}, {2, "Up"}, {3, "Average"}, {4, "Paeth"}, {5, "Adaptive"}}),
      optionField("xmp", "ODSavePNGXMP", ODSaveOptionKind::boolean, "Embed XMP"),
      optionField("iccProfile", "ODSavePNGICC", ODSaveOptionKind::boolean, "Embed Color Profile"),
      optionField("lossyCompression", "ODSavePNGLossyCompression", ODSaveOptionKind::boolean, "Lossy Compression"),
  };
}

// The field table carries no default values; they come from the shared helper under the name
// "PNG".
void ODSaveOptionsPNGDialog::setPropertyDefaultsTo(ODOrderedDictionary& defaults) {
  addSaveOptionDialogDefaults(defaults, "PNG");
}

}  // namespace od
