// The run actions' option dialogs without a toolkit: which dialog or panel each
// convert-and-modify action shows before a run (plain conversion only for the PICS
// format), and the rules the small dialogs apply to what the user types.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace od {

enum class ODActionOptionDialog {
  none,
  pics,
  catalogHTML,
  catalogPicture,
  concat,
  split,
  convertLineEndings,
  removeMetadata,
  mergeFiles,
  masterFilePanel,
  losslessJPEGCropping,
  multiscale,
  rename,
  colorTablePanel,
  changeCreator,
  changeTIFFOffset,
  multicopy,
  copyFlat,
  createMultiplePDF,
  multicrop,
  multicollage,
};

/// The save format of PICS files.
inline constexpr std::int32_t kODPICSFormat = 17;

/// What the action shows before a run with the target save format.
ODActionOptionDialog optionDialogForAction(std::int32_t action, std::int32_t formatType);
/// The class name of the dialog ("ODConvertAndModifyPICSDialog"; the panels have none).
const char* optionDialogClassName(ODActionOptionDialog dialog);

/// A creator code as the creator dialog keeps it: upper-cased, only characters Mac OS
/// Roman holds, the first four of them, padded with blanks to four.
std::string normalizedCreator(const std::string& text);
/// The caret after normalising: its location limited to the text's length (4).
inline std::size_t limitedCaret(std::size_t location, std::size_t textLength) {
  return location < textLength ? location : textLength;
}

}  // namespace od
