/*
 * Builds the Photoshop options from a field table that ties each property to its storage key. No
 * storage is passed to the factory, so values reach the dialog and leave it through its state.
 */
#include "Controllers/Dialogs/SaveOptions/ODSaveOptionsPSDDialog.h"

namespace od {

ODSaveOptionsPSDDialog::ODSaveOptionsPSDDialog()
    : ODSaveOptionsDialog(QStringLiteral("ODSaveOptionsPSDDialog"), localizedText("Photoshop"), optionFields()) {}

std::shared_ptr<ODSaveOptionsPSDDialog> ODSaveOptionsPSDDialog::saveOptionsPSDDialog() {
  return std::make_shared<ODSaveOptionsPSDDialog>();
}

std::vector<ODSaveOptionField> ODSaveOptionsPSDDialog::optionFields() {
  // compression is an integer shown as a check box; the other switches are booleans.
  return {
      optionField("compression", "ODSavePSDCompression", ODSaveOptionKind::integer, "Compressed").asCheckBox(),
      optionField("exif", "ODSavePSDEXIF", ODSaveOptionKind::boolean, "Embed EXIF"),
      optionField("iptc", "ODSavePSDIPTC", ODSaveOptionKind::boolean, "Embed IPTC"),
      optionField("xmp", "ODSavePSDXMP", ODSaveOptionKind::boolean, "Embed XMP"),
      optionField("icc", "ODSavePSDICC", ODSaveOptionKind::boolean, "Embed Color Profile"),
      optionField("storeLayers", "ODSavePSDStoreLayers", ODSaveOptionKind::boolean, "Store Layers"),
  };
}

}  // namespace od
