/*
 * Turns the record of an open document into the texts shown about it, one text for each numeric
 * key. buildDocInfoText and buildDocFullInfoText use the same helpers but number their keys
 * differently, so a key of one must not be passed to the other. Each first works out the whole
 * size and whether the document is a film, then switches on the key. The full variant also covers
 * two ranges, 100 to 117 for IPTC fields and 200 to 299 for EXIF items. Missing data and unknown
 * keys give an empty string, and sizes without a usable resolution are written as 0.
 */
#include "Backend/Shared/Entries/DocumentInfoTexts.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string_view>

#include "Backend/Formats/Metadata/IPTCRecord.h"
#include "Backend/Formats/Metadata/EXIFText.h"
#include "Backend/Shared/Document/DocumentProperties.h"
#include "Backend/Shared/Entries/ColourModeEntries.h"
#include "Backend/Shared/ImageOps/ColourProfiles.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/ImageRecord/RecordHelpers.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Shared/Preferences/ODUserDefaultsStore.h"
#include "Backend/Utils/Files/FileReferences.h"
#include "Backend/Utils/MacTypesExtensions.h"
#include "Backend/Utils/StringConversions.h"
#include "Backend/Utils/PreferenceHooks.h"
#include "Backend/Utils/Services/ODUtilities.h"
#include "Backend/Utils/SizedBlock.h"
#include "Backend/Utils/StringLists/StringLists.h"
#include "Extensions/FoundationCore/ODValueReading.h"

namespace od {

namespace {

// The count is capped at the list's capacity, so a count too large for the array cannot lead past
// its end. Empty entries are not skipped: "a", "" and "b" give "a +  + b".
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
    // The positions count stored characters, not written ones: "ABCDEFGH" becomes "ABCD-EF-GH",
    // while the seven characters "ABCDEFG" stay as they are.
    if ((i == 4 || i == 6) && stored.size() >= 8) out += '-';
    out += stored[i];
  }
  return out;
}

}  // namespace

// The answer is nullopt for a null document and for a depth outside the list, such as 24; the
// callers here turn that into an empty text.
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
    // The two counts differ because grey uses all 16 bits, 2^16 = 65536, while colour uses five
    // bits for each of three components, 2^15 = 32768.
    case 16: text = gray ? "65536 Grays (16 Bit)" : "32768 Colors (16 Bit)"; break;
    case 32:
      // CMYK is tested first, since its four components of 8 bits already fill the 32 bits; an
      // alpha layer does not alter the text in that mode.
      if (r->FarbModus == 5) text = "CMYK (32 Bit)";
      else if (anyDocLayerHasAlpha(document))
        text = "True Color (ARGB, 24 Bit Color, 8 Bit Alpha, 16.7 Million Colors)";
      else text = "True Color (RGB, 24 Bit, 8 Bit Padding, 16.7 Million Colors)";
      break;
    // The same order as for 32 bits, with 16 bits per component: three of them give 2^48, about
    // 281 trillion colours.
    case 64:
      if (r->FarbModus == 5) text = "CMYK (64 Bit)";
      else if (anyDocLayerHasAlpha(document))
        text = "Deep Color (RGBA, 48 Bit Color, 16 Bit Alpha, 281 Trillion Colors)";
      else text = "Deep Color (RGB, 48 Bit, 16 Bit Padding, 281 Trillion Colors)";
      break;
    default: return std::nullopt;
  }
  // The English text is itself what gets looked up, so rewording a case above also changes which
  // translation is asked for.
  return localizedText(text);
}

// The unit is the preferences record's (the one the rulers and the palettes show), not
// a key of the defaults store that nothing sets; one outside 1 to 6 counts as pixels
// rather than writing no numbers at all.
static SInt64 infoTextMeasurementUnit(ODBContextManager* context) {
  const T_ParameterRec* param = context ? context->paramPtr() : nullptr;
  const SInt64 unit = param ? getParamMeasurementUnits(param) : 1;
  // The range has to match the cases in formatDocSizeInUnits and under key 2 of
  // buildDocFullInfoText; a further unit needs all three extended.
  return unit >= 1 && unit <= 6 ? unit : 1;
}

// Writes width, "x", height and the unit name. out is cleared before the document is checked, so a
// null document leaves an empty text rather than the previous one.
void formatDocSizeInUnits(ODBContextManager* context, ODDocumentData* document, SInt64 width, SInt64 height,
                          std::string* out) {
  if (!out) return;
  out->clear();
  if (!document) return;
  const T_BildRecS* r = document->bildPtr();
  const SInt64 unit = infoTextMeasurementUnit(context);
  const double xdpi = r->Xdpi, ydpi = r->Ydpi;
  // A resolution of zero would divide by zero: such sizes are written as 0.
  auto perInch = [](SInt64 pixels, double dpi) { return dpi > 0 ? double(pixels) / dpi : 0.0; };
  std::string w, h;
  switch (unit) {
    // Pixels are written as whole numbers and need no resolution.
    case 1: w = std::to_string(width), h = std::to_string(height); break;
    // The remaining units go through inches, each axis with its own resolution. 720 pixels at 72
    // dpi are 10 inches, which makes 254 in unit 2, 25.4 in unit 3, 10 in unit 4, 720 in unit 5
    // and 60 in unit 6.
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

// The length is taken from the sized block, so no terminating zero is needed, and a plain C string
// must not be passed in.
std::string stringFromTextBlock(const char* block) {
  if (!block) return {};
  const std::string_view bytes(block, std::size_t(getSizedBlockSize(block)));
  // UTF-8 has to be tried first: Mac Roman gives a meaning to every byte, so it could never be
  // ruled out, whereas ordinary Mac Roman text with accents rarely forms valid UTF-8.
  if (isValidUTF8(bytes)) return std::string(bytes);
  return macRomanToUTF8(bytes);
}

// The keys run from 0 to 17; buildDocFullInfoText reaches them as 100 to 117. Keys 6 and 8 join
// lists, key 9 gets its hyphens, and the others return one block as text.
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

namespace od {

namespace {

// The data bytes of every frame context of the film (a frame animation's frames).
UInt64 infoTextFilmFramesBytes(ODDocumentData* document) {
  if (!isFrameAnimationFilm(document)) return 0;
  const T_BildRecS* r = document->bildPtr();
  UInt64 sum = 0;
  // A frame without a context is skipped. The sum uses bytes per row, which may include padding,
  // so it measures the memory held: 100 rows of 416 bytes count as 41600. The cast keeps the
  // product in 64 bits.
  for (SInt64 i = 0; i < r->FilmBilderAnz; ++i)
    if (CGContextRef frame = getFilmFrameContext(document, i))
      sum += UInt64(CGBitmapContextGetBytesPerRow(frame)) * CGBitmapContextGetHeight(frame);
  return sum;
}

std::string infoTextOneDigit(double value) { return formatDoubleWithDecimals(1, value); }

std::string infoTextFileName(ODDocumentData* document) {
  const std::string& url = document->fileURL();
  return url.empty() ? std::string() : std::filesystem::path(url).filename().string();
}

void infoTextWholeSize(const T_BildRecS* r, SInt64* w, SInt64* h) {
  // The full size is used only when both of its sides are set, so a width from one pair is never
  // combined with a height from the other.
  const bool full = r->VolleBreite != 0 && r->VolleHoehe != 0;
  *w = full ? r->VolleBreite : r->Breite;
  *h = full ? r->VolleHoehe : r->Hoehe;
}

std::string infoTextBytes(SInt64 count) { return ODUtilities::sharedUtilities().bytesInString(count, true); }

// "1:n" when the file is smaller than the pixels, else "n:1" (integer divisions).
std::string infoTextRatio(SInt64 fileLength, UInt64 pixelBytes) {
  // Rules out a division by zero below, and a negative length that would become huge as an
  // unsigned number.
  if (fileLength < 1 || pixelBytes == 0) return {};
  const UInt64 file = UInt64(fileLength);
  // The remainder is dropped: a file of 1000 bytes for 3500 bytes of pixels gives "1:3", one of
  // 5000 for 2000 gives "2:1", and equal sizes give "1:1".
  if (file < pixelBytes) return "1:" + std::to_string(pixelBytes / file);
  return std::to_string(file / pixelBytes) + ":1";
}

// The bytes as UTF-8 with every line feed and carriage return turned into a blank.
std::string infoTextCommentLine(std::string_view bytes) {
  std::string text = isValidUTF8(bytes) ? std::string(bytes) : macRomanToUTF8(bytes);
  // Working byte by byte cannot split a character, because the bytes of a multi-byte UTF-8
  // character are all 0x80 or above. A CR LF pair becomes two blanks.
  for (char& c : text)
    if (c == '\n' || c == '\r') c = ' ';
  return text;
}

std::string infoTextFinderComment(const T_BildRecS* r) {
  // The stored length is held between 0 and the size of the comment array, so a damaged value
  // cannot make the view reach outside it.
  const SInt64 length = std::clamp<SInt64>(r->FinderLen, 0, SInt64(sizeof r->FinderComment));
  return infoTextCommentLine(std::string_view(reinterpret_cast<const char*>(r->FinderComment), std::size_t(length)));
}

std::string infoTextProfileDescription(const std::string& url) {
  if (url.empty()) return {};
  // Filled with zeros, so the result is an empty string if no description is written.
  char buffer[128] = {};
  getProfileDescription(url, buffer);
  return buffer;
}

std::string infoTextUnitLength(SInt64 pixels, double dpi, double perInch, int decimals) {
  // perInch is the number of units in an inch: 300 pixels at 150 dpi with 25.4 give 50.8.
  return formatDoubleWithDecimals(decimals, dpi > 0 ? double(pixels) / dpi * perInch : 0.0);
}

std::string infoTextFileDate(ODDocumentData* document, bool modification) {
  FSRef ref;
  const std::string& path = document->fileURL();
  // The path must lead to an existing file for FSPathMakeRef to succeed; a document never saved,
  // or a file since moved away, gets an empty text.
  if (path.empty() || FSPathMakeRef(reinterpret_cast<const UInt8*>(path.c_str()), &ref, nullptr) != noErr) return {};
  UInt32 created = 0, modified = 0;
  if (getFSRefDatesInSeconds(&ref, &created, &modified) != noErr) return {};
  // The seconds count from the start of 1904, as in classic Mac OS, and not from the Unix epoch.
  const UInt32 seconds = modification ? modified : created;
  return makeDateStringFrom1904Seconds(seconds, false) + " " + makeTimeStringFrom1904Seconds(seconds, true);
}

std::string infoTextEXIFItem(ODDocumentData* document, int item, bool nameFlag) {
  const std::string entry = getEXIFTagName(item).value_or("");
  // An entry starts with four hexadecimal digits and one separating character, and the name
  // follows from index 5. With exactly five characters the name is empty, but substr(5) is still
  // valid.
  if (entry.size() < 5) return {};
  // An entry that begins with 0112 gives tag 274.
  const UInt16 tag = UInt16(parseHexString(std::string_view(entry).substr(0, 4)));
  const EXIFStructRec* exif = document->bildPtr()->EXIFDataPtr;
  // 0xFFFF marks the item for the GPS position, which is put together from several values instead
  // of being read from a single tag.
  if (tag == 0xFFFF) {
    std::string text = nameFlag ? entry.substr(5) : std::string();
    double latitude = 0, longitude = 0;
    if (exif && getEXIFGPSPosition(exif, &latitude, &longitude) == 1) {
      // The sign becomes a letter: a latitude of -33.5 is written as 33.5 with an S. Zero counts
      // as north and east. The position is appended whether or not the name was asked for.
      text += " " + formatDoubleWithDecimals(3, std::fabs(latitude)) + (latitude >= 0 ? "N" : "S");
      text += " " + formatDoubleWithDecimals(3, std::fabs(longitude)) + (longitude >= 0 ? "E" : "W");
    }
    return text;
  }
  // A Str255 keeps its length in the first byte, so these texts are limited to 255 bytes.
  Str255 out;
  if (nameFlag) getEXIFNameTextForTag(exif, tag, out);
  else getEXIFValueTextForTag(exif, tag, out);
  return stringWithPascalString(out);
}

}  // namespace

std::string buildDocInfoText(ODBContextManager* context, ODDocumentData* document, int key) {
  if (!document) return {};
  T_BildRecS* r = document->bildPtr();
  SInt64 w = 0, h = 0;
  infoTextWholeSize(r, &w, &h);
  // Both zero and four blanks stand for no film type.
  const bool film = r->FilmTyp != kBlankFourCharCode && r->FilmTyp != 0;
  switch (key) {
    case 0:
      // A name held in the record takes precedence over the one derived from the file URL.
      if (r->UniValid) {
        Str255 name;
        convertHFSUniStrToPascalString(&r->UniStr, name);
        return stringWithPascalString(name);
      }
      return infoTextFileName(document);
    case 1: {
      std::string size;
      formatDocSizeInUnits(context, document, w, h, &size);
      if (hasSelectionRegion(document)) {
        const CGRect sel = getSelectionBounds(document);
        std::string selSize;
        // The casts cut off fractions, so a selection 200.7 wide is shown as 200.
        formatDocSizeInUnits(context, document, SInt64(sel.size.width), SInt64(sel.size.height), &selSize);
        size += "/" + selSize;
      }
      // The figure in brackets always comes from the pixels, whatever the unit: 4000 by 3000 gives
      // 12. Multiplying as doubles avoids an integer overflow.
      return size + " (" + infoTextOneDigit(double(w) * double(h) / 1000000.0) + " " + getGeneralLabel(1101) + ")";
    }
    case 2: return infoTextOneDigit(r->Xdpi) + "x" + infoTextOneDigit(r->Ydpi) + " " + getGeneralLabel(52);
    case 3: return getDocColorDepthText(document).value_or("");
    case 4: return film ? std::to_string(r->FilmBilderAnz) : std::string();
    case 5: {
      UInt64 uncompressed = 0;
      const UInt64 layers = getLayersMemoryUsage(document, &uncompressed);
      // The frames are added only for a frame animation; a film of another kind shows 0 as its
      // second figure.
      if (film) return infoTextBytes(SInt64(layers)) + " + " + infoTextBytes(SInt64(infoTextFilmFramesBytes(document)));
      // One figure is enough when the layers take as much memory as they would uncompressed;
      // otherwise the uncompressed size comes first and the actual one in brackets.
      if (uncompressed == layers) return infoTextBytes(SInt64(uncompressed));
      return infoTextBytes(SInt64(uncompressed)) + " (" + infoTextBytes(SInt64(layers)) + ")";
    }
    case 6: return stringWithPascalString(r->Verfahren);
    case 7: return r->Quelllaenge != 0 ? infoTextBytes(r->Quelllaenge) : std::string();
    case 8: return infoTextRatio(r->Quelllaenge, getRecordImageByteCount(document));
    case 9: return r->Quelllaenge != 0 ? infoTextOneDigit(r->Zeit / 1000.0) + " s" : std::string();
    // Zeit is divided by 1000 to give seconds, so 1500 becomes 1.5. It is shown only together with
    // a source length.
    case 10: return infoTextFinderComment(r);
    case 11:
      if (r->FarbModus == 5 && !document->cmykProfileURL().empty() && !document->profileURL().empty()) {
        std::string text = localizedText("%@ [screen display with %@]");
        // Each round replaces the first placeholder still left, so the CMYK profile goes into the
        // first and the screen profile into the second. A translation has to keep that order.
        for (const std::string& part : {infoTextProfileDescription(document->cmykProfileURL()),
                                        infoTextProfileDescription(document->profileURL())})
          if (const std::size_t at = text.find("%@"); at != std::string::npos) text.replace(at, 2, part);
        return text;
      }
      return infoTextProfileDescription(document->profileURL());
    default: return {};
  }
}

std::string buildDocFullInfoText(ODBContextManager* context, ODDocumentData* document, int key, bool nameFlag) {
  if (!document) return {};
  T_BildRecS* r = document->bildPtr();
  SInt64 w = 0, h = 0;
  infoTextWholeSize(r, &w, &h);
  const bool film = r->FilmTyp != kBlankFourCharCode && r->FilmTyp != 0;
  auto pair = [](const std::string& a, const std::string& b, const std::string& label) {
    return a + "x" + b + " " + label;
  };
  // Covers the current image alone and serves keys 6 and 11; key 8 of buildDocInfoText takes its
  // ratio from the record's image instead.
  const UInt64 memory = getCurrentImageByteCount(document);
  switch (key) {
    case 0: return infoTextFileName(document);
    // stem drops only the last extension: "a.b.tif" gives "a.b".
    case 1: return std::filesystem::path(infoTextFileName(document)).stem().string();
    case 2: {
      switch (infoTextMeasurementUnit(context)) {
        case 1: return pair(std::to_string(w), std::to_string(h), getGeneralLabel(1276));
        case 2:
          return pair(infoTextUnitLength(w, r->Xdpi, 25.4, 1), infoTextUnitLength(h, r->Ydpi, 25.4, 1),
                      getGeneralLabel(1277));
        case 3:
          return pair(infoTextUnitLength(w, r->Xdpi, 2.54, 2), infoTextUnitLength(h, r->Ydpi, 2.54, 2),
                      getGeneralLabel(1278));
        // Inches get one decimal here, while formatDocSizeInUnits gives them two.
        case 4:
          return pair(infoTextUnitLength(w, r->Xdpi, 1, 1), infoTextUnitLength(h, r->Ydpi, 1, 1),
                      getGeneralLabel(1279));
        case 5:
          return pair(infoTextUnitLength(w, r->Xdpi, 72, 1), infoTextUnitLength(h, r->Ydpi, 72, 1),
                      getGeneralLabel(1280));
        case 6:
          return pair(infoTextUnitLength(w, r->Xdpi, 6, 1), infoTextUnitLength(h, r->Ydpi, 6, 1),
                      getGeneralLabel(1281));
        default: return {};
      }
    }
    case 3: return infoTextOneDigit(r->Xdpi) + "x" + infoTextOneDigit(r->Ydpi) + getGeneralLabel(52);
    case 4: return getDocColorDepthText(document).value_or("");
    case 5: return film ? std::to_string(r->FilmBilderAnz) : std::string();
    case 6: {
      const std::string m = infoTextBytes(SInt64(memory));
      if (film && isFrameAnimationFilm(document))
        return m + " + " + infoTextBytes(SInt64(infoTextFilmFramesBytes(document)));
      // The frames of other films are not counted, so the text says that their share is unknown.
      if (film) return m + " + ?";
      if (r->BitsProPixel >= 32 && r->FarbModus == 4 && !getCurrentAlphaContext(document)) {
        // Without an alpha channel a quarter of each pixel is padding, so 3 of 4 bytes count, or 6
        // of 8 at 64 bits. An image of 1000 by 1000 at 32 bits shows 3000000 bytes, with the full
        // memory in brackets.
        const SInt64 perPixel = r->BitsProPixel >= 64 ? 6 : 3;
        return infoTextBytes(SInt64(r->Breite) * r->Hoehe * perPixel) + " (" + m + ")";
      }
      return m;
    }
    case 7: return stringWithPascalString(r->Verfahren);
    case 8: return r->Quelllaenge != 0 ? infoTextBytes(r->Quelllaenge) : std::string();
    case 9: return infoTextFileDate(document, false);
    case 10: return infoTextFileDate(document, true);
    case 11: return infoTextRatio(r->Quelllaenge, memory);
    case 12: return r->Quelllaenge != 0 ? infoTextOneDigit(r->Zeit / 1000.0) + "s" : std::string();
    case 13:
      // The record's own comment wins as soon as its pointer is set, even if the text is empty;
      // the Finder comment is used only without one.
      if (r->KommentarPtr)
        return infoTextCommentLine(std::string_view(static_cast<const char*>(r->KommentarPtr),
                                                    cStringLength(static_cast<const char*>(r->KommentarPtr))));
      return r->FinderLen >= 1 ? infoTextFinderComment(r) : std::string();
    case 14: return infoTextProfileDescription(r->FarbModus == 5 ? document->cmykProfileURL() : document->profileURL());
    // Keys 15 to 17 give the size in fixed units, regardless of the unit chosen in the
    // preferences.
    case 15:
      return pair(infoTextUnitLength(w, r->Xdpi, 25.4, 1), infoTextUnitLength(h, r->Ydpi, 25.4, 1),
                  getGeneralLabel(1277));
    case 16:
      return pair(infoTextUnitLength(w, r->Xdpi, 1, 1), infoTextUnitLength(h, r->Ydpi, 1, 1), getGeneralLabel(1279));
    case 17: return pair(std::to_string(w), std::to_string(h), getGeneralLabel(1276));
    default: break;
  }
  // Key 100 becomes IPTC key 0 and 117 becomes 17. A document without an IPTC record passes null,
  // which yields an empty text.
  if (key >= 100 && key <= 117) return getDocIPTCInfoText(key - 100, r->IPTCPtr);
  // EXIF items count from 1: key 200 asks for item 1 and key 299 for item 100. An item without a
  // name entry ends as an empty text.
  if (key >= 200 && key <= 299) return infoTextEXIFItem(document, key - 199, nameFlag);
  return {};
}

double getObjectDoubleValue(const PropertyValue& object) { return doubleValueOf(object); }

}  // namespace od
