/*
 * Describes two dialogs, one for raw pixel data and one for C source output, each by a table that
 * its constructor passes to the shared base. Their factories tie the new dialog to the caller's
 * storage. The raw dialog leaves OK to the base, while the C header dialog first rounds its tile
 * sizes in the state and then calls the base.
 */
#include "Controllers/Dialogs/SaveOptions/ODSaveOptionsRAWDialog.h"

#include <algorithm>

namespace od {

ODSaveOptionsRAWDialog::ODSaveOptionsRAWDialog()
    : ODSaveOptionsDialog(QStringLiteral("ODSaveOptionsRAWDialog"), localizedText("Raw Data"), optionFields()) {}

std::shared_ptr<ODSaveOptionsRAWDialog> ODSaveOptionsRAWDialog::saveOptionsRAWDialogWithStorage(
    ODSaveOptionsStorage storage) {
  return makeSaveOptionsDialog<ODSaveOptionsRAWDialog>(std::move(storage));
}

// No value is clamped: the dialog stores exactly what it holds.
std::vector<ODSaveOptionField> ODSaveOptionsRAWDialog::optionFields() {
  using K = ODSaveOptionKind;
  // Width, height and depth take two fields each: a switch for writing the value at all and a
  // choice for its size in the header. With widthRAW 1 and widthWordRAW 1 the width is asked for
  // in 32 bits, with widthWordRAW 0 in 16. wordFormatRAW is about the header only; the order of
  // the colour bytes is set by colorFormatRAW.
  return {
      optionField("widthRAW", "ODSaveOptionRAWWidth", K::integer, "Write Width").asCheckBox(),
      optionField("widthWordRAW", "ODSaveOptionRAWWidthWord", K::integer, "Width:")
          .withChoices({{0, "16 Bit"}, {1, "32 Bit"}}),
      optionField("heightRAW", "ODSaveOptionRAWHeight", K::integer, "Write Height").asCheckBox(),
      optionField("heightWordRAW", "ODSaveOptionRAWHeightWord", K::integer, "Height:")
          .withChoices({{0, "16 Bit"}, {1, "32 Bit"}}),
      optionField("depthRAW", "ODSaveOptionRAWDepth", K::integer, "Write Depth").asCheckBox(),
      optionField("depthWordRAW", "ODSaveOptionRAWDepthWord", K::integer, "Depth:")
          .withChoices({{0, "16 Bit"}, {1, "32 Bit"}}),
      optionField("paletteRAW", "ODSaveOptionRAWPalette", K::integer, "Write Palette").asCheckBox(),
      optionField("wordFormatRAW", "ODSaveOptionRAWFormatWord", K::integer, "Header Byte Order:")
          .withChoices({{0, "Big-Endian"}, {1, "Little-Endian"}}),
      optionField("colorFormatRAW", "ODSaveOptionRAWColorFormat", K::integer, "Pixel Order:")
          .withChoices({{0, "RGB"}, {1, "ARGB"}, {2, "RGBA"}, {3, "BGR"}, {4, "ABGR"}, {5, "BGRA"}}),
      optionField("interlaceRAW", "ODSaveOptionRAWExportInterlace", K::integer, "Interleaved Channels").asCheckBox(),
  };
}

ODSaveOptionsHeaderDialog::ODSaveOptionsHeaderDialog()
    : ODSaveOptionsDialog(QStringLiteral("ODSaveOptionsHeaderDialog"), localizedText("C Header"), optionFields()) {}

std::shared_ptr<ODSaveOptionsHeaderDialog> ODSaveOptionsHeaderDialog::saveOptionsHeaderDialogWithStorage(
    ODSaveOptionsStorage storage) {
  return makeSaveOptionsDialog<ODSaveOptionsHeaderDialog>(std::move(storage));
}

std::vector<ODSaveOptionField> ODSaveOptionsHeaderDialog::optionFields() {
  using K = ODSaveOptionKind;
  // The limits 2 and 32 appear again in storedTileSize, so change them together. colorTableOrder
  // is 1 for BGR, as its key says.
  return {
      optionField("tileImage", "ODSaveOptionByteArrayTile", K::integer, "Tile Image").asCheckBox(),
      optionField("hSize", "ODSaveOptionByteArrayXSize", K::integer, "Tile Width:").clampedTo(2, 32),
      optionField("vSize", "ODSaveOptionByteArrayYSize", K::integer, "Tile Height:").clampedTo(2, 32),
      optionField("colorTableOnly", "ODSaveOptionByteArrayWriteOnlyUsedColors", K::integer,
                  "Write Only Used Colors")
          .asCheckBox(),
      optionField("byteOrder", "ODSaveOptionByteArrayByteOrder", K::integer, "Byte Order:")
          .withChoices({{0, "Big-Endian"}, {1, "Little-Endian"}}),
      optionField("colorTableOrder", "ODSaveOptionByteArrayBGROrder", K::integer, "Palette Order:")
          .withChoices({{0, "RGB"}, {1, "BGR"}}),
      optionField("customVariableName", "ODByteArrayName", K::string, "Variable Name:"),
      optionField("convertTo16Bit", "ODByteArrayConvertTo16Bit", K::boolean, "Convert to 16 Bit"),
  };
}

// Integer division drops the odd unit, so 31 gives 15 * 2 = 30. Both limits are even, so the clamp
// cannot bring an odd size back.
std::int64_t ODSaveOptionsHeaderDialog::storedTileSize(std::int64_t size) {
  return std::clamp<std::int64_t>(size / 2 * 2, 2, 32);
}

void ODSaveOptionsHeaderDialog::performOk() {
  // The tile sizes are stored even; the state's clamp has kept them in 2..32.
  state().setInteger("hSize", storedTileSize(state().integer("hSize")));
  state().setInteger("vSize", storedTileSize(state().integer("vSize")));
  // Comes last, so that the base finds the rounded sizes in the state.
  ODSaveOptionsDialog::performOk();
}

}  // namespace od
