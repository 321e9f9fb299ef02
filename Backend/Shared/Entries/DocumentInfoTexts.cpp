#include "Backend/Shared/Entries/DocumentInfoTexts.h"

#include <string_view>

#include "Backend/Formats/Metadata/IPTCRecord.h"
#include "Backend/Shared/Document/DocumentProperties.h"
#include "Backend/Shared/Entries/ColourModeEntries.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Shared/Preferences/ODUserDefaultsStore.h"
#include "Backend/Utils/MacTypesExtensions.h"
#include "Backend/Utils/PreferenceHooks.h"
#include "Backend/Utils/Services/ODUtilities.h"
#include "Backend/Utils/SizedBlock.h"
#include "Backend/Utils/StringLists/StringLists.h"

namespace od {

namespace {

std::string infoTextJoinList(const IPTCValue* list, SInt32 count) {
  std::string out;
  if (!list) return out;
  if (count > kIPTCListCapacity) count = kIPTCListCapacity;
  for (SInt32 i = 0; i < count; ++i) {
    if (i > 0) out += " + ";
    out += stringFromTextBlock(list[i]);
  }
  return out;
}

// "YYYYMMDD" shown as "YYYY-MM-DD"; a hyphen goes in only where characters follow, so
// a short stored date is shown as it is.
std::string infoTextDateWithHyphens(const std::string& stored) {
  std::string out;
  for (std::size_t i = 0; i < stored.size(); ++i) {
    if ((i == 4 || i == 6) && stored.size() >= 8) out += '-';
    out += stored[i];
  }
  return out;
}

}  // namespace

std::optional<std::string> getDocColorDepthText(ODDocumentData* document) {
  if (!document) return std::nullopt;
  const T_BildRecS* r = document->bildPtr();
  const bool gray = isDocGrayImage(document);
  const char* text = nullptr;
  switch (r->BitsProPixel) {
    case 1: text = "B/W (1 Bit)"; break;
    case 2: text = gray ? "4 Grays (2 Bit)" : "4 Colors (2 Bit)"; break;
    case 4: text = gray ? "16 Grays (4 Bit)" : "16 Colors (4 Bit)"; break;
    case 8: text = gray ? "256 Grays (8 Bit)" : "256 Colors (8 Bit)"; break;
    case 16: text = gray ? "65536 Grays (16 Bit)" : "32768 Colors (16 Bit)"; break;
    case 32:
      if (r->FarbModus == 5) text = "CMYK (32 Bit)";
      else if (anyDocLayerHasAlpha(document))
        text = "True Color (ARGB, 24 Bit Color, 8 Bit Alpha, 16.7 Million Colors)";
      else text = "True Color (RGB, 24 Bit, 8 Bit Padding, 16.7 Million Colors)";
      break;
    case 64:
      if (r->FarbModus == 5) text = "CMYK (64 Bit)";
      else if (anyDocLayerHasAlpha(document))
        text = "Deep Color (RGBA, 48 Bit Color, 16 Bit Alpha, 281 Trillion Colors)";
      else text = "Deep Color (RGB, 48 Bit, 16 Bit Padding, 281 Trillion Colors)";
      break;
    default: return std::nullopt;
  }
  return localizedText(text);
}

void formatDocSizeInUnits(ODBContextManager* context, ODDocumentData* document, SInt64 width, SInt64 height,
                          std::string* out) {
  if (!out) return;
  out->clear();
  if (!document) return;
  const T_BildRecS* r = document->bildPtr();
  ODUserDefaultsStore* defaults = context ? context->stdUserDefaults() : nullptr;
  const SInt64 unit = defaults ? defaults->integerForKey("measurementUnits") : 0;
  const double xdpi = r->Xdpi, ydpi = r->Ydpi;
  // A resolution of zero would divide by zero: such sizes are written as 0.
  auto perInch = [](SInt64 pixels, double dpi) { return dpi > 0 ? double(pixels) / dpi : 0.0; };
  std::string w, h;
  switch (unit) {
    case 1: w = std::to_string(width), h = std::to_string(height); break;
    case 2:
      w = formatDoubleWithDecimals(1, perInch(width, xdpi) * 25.4);
      h = formatDoubleWithDecimals(1, perInch(height, ydpi) * 25.4);
      break;
    case 3:
      w = formatDoubleWithDecimals(2, perInch(width, xdpi) * 2.54);
      h = formatDoubleWithDecimals(2, perInch(height, ydpi) * 2.54);
      break;
    case 4:
      w = formatDoubleWithDecimals(2, perInch(width, xdpi));
      h = formatDoubleWithDecimals(2, perInch(height, ydpi));
      break;
    case 5:
      w = formatDoubleWithDecimals(1, perInch(width, xdpi) * 72);
      h = formatDoubleWithDecimals(1, perInch(height, ydpi) * 72);
      break;
    case 6:
      w = formatDoubleWithDecimals(1, perInch(width, xdpi) * 6);
      h = formatDoubleWithDecimals(1, perInch(height, ydpi) * 6);
      break;
    default: break;
  }
  *out = w + "x" + h + " " + getMeasurementUnitName(SInt32(unit)).value_or("");
}

std::string stringFromTextBlock(const char* block) {
  if (!block) return {};
  const std::string_view bytes(block, std::size_t(getSizedBlockSize(block)));
  if (isValidUTF8(bytes)) return std::string(bytes);
  return macRomanToUTF8(bytes);
}

std::string getDocIPTCInfoText(int key, const T_IPTCRecS* record) {
  if (!record) return {};
  switch (key) {
    case 0: return stringFromTextBlock(record->objectName);
    case 1: return stringFromTextBlock(record->byLine);
    case 2: return stringFromTextBlock(record->byLineTitle);
    case 3: return stringFromTextBlock(record->caption);
    case 4: return stringFromTextBlock(record->captionWriter);
    case 5: return stringFromTextBlock(record->copyright);
    case 6: return infoTextJoinList(record->keywords, record->keywordCount);
    case 7: return stringFromTextBlock(record->category);
    case 8: return infoTextJoinList(record->subCategories, record->subCategoryCount);
    case 9: return infoTextDateWithHyphens(stringFromTextBlock(record->dateCreated));
    case 10: return stringFromTextBlock(record->city);
    case 11: return stringFromTextBlock(record->state);
    case 12: return stringFromTextBlock(record->country);
    case 13: return stringFromTextBlock(record->credit);
    case 14: return stringFromTextBlock(record->source);
    case 15: return stringFromTextBlock(record->headline);
    case 16: return stringFromTextBlock(record->specialInstructions);
    case 17: return stringFromTextBlock(record->reference);
    default: return {};
  }
}

}  // namespace od
