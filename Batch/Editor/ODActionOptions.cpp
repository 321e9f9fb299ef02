/*
 * Two stateless lookups and one text rule. An action number is turned into a dialog kind, and that
 * kind into a class name; both lookups answer unlisted input with a neutral value, no dialog or an
 * empty name. The creator rule stands apart and turns typed text into exactly four characters.
 */
#include "Batch/Editor/ODActionOptions.h"

#include <unicode/unistr.h>

#include "Backend/Utils/MacTypesExtensions.h"

namespace od {

ODActionOptionDialog optionDialogForAction(std::int32_t action, std::int32_t formatType) {
  using D = ODActionOptionDialog;
  switch (action) {
    // The one case that looks at the save format: action 1 with format 17 gives the PICS dialog,
    // with another format none.
    case 1: return formatType == kODPICSFormat ? D::pics : D::none;
    case 5: return D::catalogHTML;
    case 6: return D::catalogPicture;
    case 7: return D::concat;
    case 8: return D::split;
    case 10: return D::convertLineEndings;
    case 12: return D::removeMetadata;
    case 13: return D::mergeFiles;
    case 15: return D::masterFilePanel;
    case 24: return D::losslessJPEGCropping;
    case 30: return D::multiscale;
    case 36: return D::rename;
    case 39: return D::colorTablePanel;
    case 43: return D::changeCreator;
    case 46: return D::changeTIFFOffset;
    case 57: return D::multicopy;
    case 58: return D::copyFlat;
    case 61: return D::createMultiplePDF;
    case 66: return D::multicrop;
    case 73: return D::multicollage;
    default: return D::none;
  }
}

const char* optionDialogClassName(ODActionOptionDialog dialog) {
  using D = ODActionOptionDialog;
  switch (dialog) {
    case D::pics: return "ODConvertAndModifyPICSDialog";
    case D::catalogHTML: return "ODConvertAndModifyCatalogHTMLDialog";
    case D::catalogPicture: return "ODConvertAndModifyCatalogPictureDialog";
    case D::concat: return "ODConvertAndModifyConcatDialog";
    case D::split: return "ODSplitDialog";
    case D::convertLineEndings: return "ODConvertAndModifyConvertLineEndingsDialog";
    case D::removeMetadata: return "ODConvertAndModifyRemoveMetadataDialog";
    case D::mergeFiles: return "ODConvertAndModifyMergeFilesDialog";
    case D::losslessJPEGCropping: return "ODConvertAndModifyLosslessJPEGCroppingDialog";
    case D::multiscale: return "ODConvertAndModifyMultiscaleDialog";
    case D::rename: return "ODConvertAndModifyRenameDialog";
    case D::changeCreator: return "ODConvertAndModifyChangeCreatorDialog";
    case D::changeTIFFOffset: return "ODConvertAndModifyChangeTIFFOffsetDialog";
    case D::multicopy: return "ODConvertAndModifyMulticopyDialog";
    case D::copyFlat: return "ODConvertAndModifyCopyFlatDialog";
    case D::createMultiplePDF: return "ODConvertAndModifyCreateMultiplePDFDialog";
    case D::multicrop: return "ODConvertAndModifyMulticropDialog";
    case D::multicollage: return "ODConvertAndModifyMulticollageDialog";
    // The two panels end here as well as none, so an empty name does not prove that the action
    // shows nothing.
    default: return "";
  }
}

std::string normalizedCreator(const std::string& text) {
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(text);
  // Upper-casing can lengthen the text, so it comes before the count of four: "aß" becomes "ASS"
  // and is returned with one blank added.
  u.toUpper();
  std::string out;
  int kept = 0;
  // Steps by code point, so a surrogate pair is tested as one character. Dropped characters use up
  // none of the four places.
  for (int32_t i = 0; i < u.length() && kept < 4; i = u.moveIndex32(i, 1)) {
    std::string one;
    icu::UnicodeString(u.char32At(i)).toUTF8String(one);
    std::string roman;
    // A creator code is four bytes of Mac OS Roman: other characters are dropped.
    if (!utf8ToMacRoman(one, &roman) || roman.size() != 1) continue;
    out += one;
    ++kept;
  }
  // Counts characters, not out.size(): the text is UTF-8, where a kept "É" takes two bytes.
  for (; kept < 4; ++kept) out += ' ';
  return out;
}

}  // namespace od
