/*
 * Offers one setting that joins colour mode and compression in a single number, and ties the
 * dialog to the storage given to the factory.
 */
#include "Controllers/Dialogs/SaveOptions/ODSaveOptionsSGIDialog.h"

namespace od {

ODSaveOptionsSGIDialog::ODSaveOptionsSGIDialog()
    : ODSaveOptionsDialog(QStringLiteral("ODSaveOptionsSGIDialog"), localizedText("SGI"), optionFields()) {}

std::shared_ptr<ODSaveOptionsSGIDialog> ODSaveOptionsSGIDialog::saveOptionsSGIDialogWithStorage(
    ODSaveOptionsStorage storage) {
  return makeSaveOptionsDialog<ODSaveOptionsSGIDialog>(std::move(storage));
}

std::vector<ODSaveOptionField> ODSaveOptionsSGIDialog::optionFields() {
  // The choice number is 2 for colour plus 1 for RLE: 0 is gray without compression, 3 is colour
  // with RLE.
  return {
      optionField("compression", "ODSaveOptionSGICompression", ODSaveOptionKind::integer, "Format:")
          .withOffset(1)
          .withChoices({{0, "Gray, Uncompressed"}, {1, "Gray, RLE"}, {2, "Color, Uncompressed"}, {3, "Color, RLE"}}),
  };
}

std::set<std::string> ODSaveOptionsSGIDialog::saveFormatOptionsKeys() {
  return saveFormatOptionsKeysOf<ODSaveOptionsSGIDialog>();
}

}  // namespace od
