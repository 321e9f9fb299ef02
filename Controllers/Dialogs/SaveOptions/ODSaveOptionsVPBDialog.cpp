/*
 * Offers one integer, the pixel ratio, without a clamp or a list of choices. The factory takes no
 * storage, so the values pass through the dialog's state, and the caller has to fill it before
 * showing and read it afterwards. Defaults come from the shared helper under the name "VPB", not
 * from the field table.
 */
#include "Controllers/Dialogs/SaveOptions/ODSaveOptionsVPBDialog.h"

#include "Backend/Shared/UserDefaults/ODUserDefaults.h"

namespace od {

ODSaveOptionsVPBDialog::ODSaveOptionsVPBDialog()
    : ODSaveOptionsDialog(QStringLiteral("ODSaveOptionsVPBDialog"), localizedText("Quantel VPB"), optionFields()) {}

std::shared_ptr<ODSaveOptionsVPBDialog> ODSaveOptionsVPBDialog::saveOptionsVPBDialog() {
  return std::make_shared<ODSaveOptionsVPBDialog>();
}

std::vector<ODSaveOptionField> ODSaveOptionsVPBDialog::optionFields() {
  return {
      optionField("pixelRatio", "ODSaveVPBPixelRatio", ODSaveOptionKind::integer, "Pixel Ratio:"),
  };
}

std::set<std::string> ODSaveOptionsVPBDialog::saveFormatOptionsKeys() {
  return saveFormatOptionsKeysOf<ODSaveOptionsVPBDialog>();
}

void ODSaveOptionsVPBDialog::setPropertyDefaultsTo(ODOrderedDictionary& defaults) {
  addSaveOptionDialogDefaults(defaults, "VPB");
}

}  // namespace od
