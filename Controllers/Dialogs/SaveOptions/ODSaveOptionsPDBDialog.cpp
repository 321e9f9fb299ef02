#include "Controllers/Dialogs/SaveOptions/ODSaveOptionsPDBDialog.h"

namespace od {

ODSaveOptionsPDBDialog::ODSaveOptionsPDBDialog()
    : ODSaveOptionsDialog(QStringLiteral("ODSaveOptionsPDBDialog"), localizedText("PDB (Palm)"), optionFields()) {}

std::shared_ptr<ODSaveOptionsPDBDialog> ODSaveOptionsPDBDialog::saveOptionsPDBDialogWithStorage(
    ODSaveOptionsStorage storage) {
  return makeSaveOptionsDialog<ODSaveOptionsPDBDialog>(std::move(storage));
}

std::vector<ODSaveOptionField> ODSaveOptionsPDBDialog::optionFields() {
  return {
      optionField("variant", "ODSaveOptionPalmVariant", ODSaveOptionKind::integer, "Variant:")
          .withChoices({{0, "Palm Database Picture"}, {1, "Palm Photo"}}),
      optionField("fireViewerColors", "ODSaveOptionFireViewerColors", ODSaveOptionKind::integer, "FireViewer Colors:"),
      optionField("fireViewerDither", "ODSaveOptionFireViewerDither", ODSaveOptionKind::integer, "FireViewer Dither:"),
      optionField("fireViewerCompression", "ODSaveOptionFireViewerCompression", ODSaveOptionKind::integer,
                  "FireViewer Compression:"),
      optionField("tealPaintCompression", "ODSaveOptionTealPaintRLECompression", ODSaveOptionKind::integer,
                  "TealPaint RLE Compression")
          .asCheckBox(),
      optionField("tinyViewerCompression", "ODSaveOptionTinyViewerPDBRLECompression", ODSaveOptionKind::integer,
                  "TinyViewer RLE Compression")
          .asCheckBox(),
  };
}

std::set<std::string> ODSaveOptionsPDBDialog::saveFormatOptionsKeys() {
  return saveFormatOptionsKeysOf<ODSaveOptionsPDBDialog>();
}

}  // namespace od
