#include "Backend/Formats/TIFFFiles/CALSReader.h"

#include <cctype>
#include <cstring>
#include <string>
#include <string_view>

#include "Backend/Formats/Intake/FormatDetection.h"
#include "Backend/Formats/TIFF/CCITTCodec.h"
#include "Backend/Formats/TIFFFiles/FaxReaders.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/RecordHelpers.h"
#include "Backend/Utils/CommentText.h"
#include "Backend/Utils/Files/FileServices.h"
#include "Backend/Utils/Files/PictureBudget.h"
#include "Backend/Utils/MacTypesExtensions.h"
#include "Backend/Utils/ODGWorld.h"
#include "Backend/Utils/StringLists/MessageReporting.h"

namespace od {

namespace {

constexpr SInt64 kCALSRecordSize = 128;
constexpr int kCALSRecordsRead = 11;
constexpr SInt32 kIllegalHuffmanCodeMessage = 45;

/// A record's text: its 128 bytes as UTF-8 (Mac OS Roman when they are not), trimmed of
/// white space at both ends.
std::string recordText(const UInt8* record) {
  std::string text(reinterpret_cast<const char*>(record), std::size_t(kCALSRecordSize));
  if (!isValidUTF8(text)) text = macRomanToUTF8(text);
  const auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
  std::size_t first = 0, last = text.size();
  while (first < last && blank(text[first])) ++first;
  while (last > first && blank(text[last - 1])) --last;
  return text.substr(first, last - first);
}

/// Reads the value that starts at *pos (up to the next comma or the end) and moves *pos
/// past that comma; true when there was one. A value that is empty because a comma
/// stands where it starts leaves *last as it is; any other value becomes *last as the
/// decimal number of its leading digits (0 when there are none).
bool readRecordValue(std::string_view text, std::size_t* pos, SInt64* last) {
  const std::size_t comma = text.find(',', *pos);
  const std::size_t end = comma == std::string_view::npos ? text.size() : comma;
  if (*pos != comma) {
    std::size_t i = *pos;
    while (i < end && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    SInt64 value = 0;
    for (; i < end && std::isdigit(static_cast<unsigned char>(text[i])) && value < 0x7FFFFFFF; ++i)
      value = value * 10 + (text[i] - '0');
    *last = value;
  }
  *pos = end + 1;
  return comma != std::string_view::npos;
}

/// The first two values of a record: the first starts after the record's first space
/// (at its start when it has none), the second after the comma that ends the first
/// (0 when there is no such comma).
void readRecordValues(std::string_view text, SInt64* last, SInt64* first, SInt64* second) {
  const std::size_t space = text.find(' ');
  std::size_t pos = space == std::string_view::npos ? 0 : space + 1;
  const bool more = readRecordValue(text, &pos, last);
  *first = *last;
  *second = 0;
  if (more) {
    readRecordValue(text, &pos, last);
    *second = *last;
  }
}

}  // namespace

bool readCALSImage(ODBContextManager* context, ODDocumentData* document, const UInt8* bytes, SInt64 length, int mode,
                   ProgressReporter* reporter, const std::string& fileName) {
  if (!document || !bytes || length < 9 || std::memcmp(bytes, "srcdocid:", 9) != 0) return false;
  // The header is 2,048 bytes: a shorter file has no page and is not read at all.
  if (length < kCALSHeaderSize) return false;
  // The header's records are text, padded with blanks: a byte of no text among them is
  // damage (ImageMagick calls the header improper).
  for (SInt64 i = 0; i < kCALSHeaderSize; ++i) {
    const UInt8 c = bytes[i];
    if ((c < 0x20 && c != '\r' && c != '\n' && c != '\t' && c != 0) || c > 0x7E) {
      refuseDamagedFile(context, fileName, "its header holds bytes that are no text", mode);
      return false;
    }
  }
  startLoadTiming(document);
  T_BildRecS* rec = document->bildPtr();
  SInt64 last = 0, width = 0, height = 0;
  for (int i = 0; i < kCALSRecordsRead; ++i) {
    const std::string text = recordText(bytes + i * kCALSRecordSize);
    std::string prefix = text.substr(0, 4);
    for (char& c : prefix) c = char(std::toupper(static_cast<unsigned char>(c)));
    SInt64 first = 0, second = 0;
    if (prefix == "RDEN" || prefix == "RPEL" || prefix == "RORI") readRecordValues(text, &last, &first, &second);
    if (prefix == "RDEN" && first > 0) rec->Xdpi = rec->Ydpi = double(first);
    if (prefix == "RPEL") {
      width = first;
      height = second;
    }
    appendStringToComment(text, true, &rec->KommentarPtr, false);
  }
  if (!createBilevelFaxWorld(context, document, width, height, std::string(), mode)) return false;
  loadSystemPalette(1, rec->Palette);

  FaxCodeTreeSet trees;
  if (!buildFaxTreesForWorld(&trees, kFaxTreesG4, context, document, std::string(), mode)) return false;
  ODGWorld* world = rec->BildODGWorldPtr;
  UInt8 cancel = 0;
  const bool decoded = decodeG4Rows(trees.white, trees.black, trees.mode, trees.uncompressed, bytes + kCALSHeaderSize,
                                    (length - kCALSHeaderSize) * 8, world->pixels, SInt32(height), SInt32(width),
                                    world->rowBytes, 1, 1, true, reporter, 0, SInt32(height), &cancel);
  if (!decoded && !cancel) {
    if (context)
      reportNumberedMessage(*context, kIllegalHuffmanCodeMessage, std::string_view(), std::string_view(), SInt16(mode));
    // The rows shown are what decoded: a conversion does not write them as the page.
    reportDamagedImageData(context, fileName, "its fax-coded data does not decode", -1);
  }
  finishBilevelFaxImage(document, FOUR_CHAR_CODE("CALS"), "CALS");
  return decoded || !cancel;
}

bool readCALSImageRequest(DetectionRequest& r) {
  if (!r.data || !*r.data || !r.length || *r.length <= 0) return false;
  return readCALSImage(r.context, r.document, *r.data, *r.length, r.reportMode, r.progress, r.name);
}

void registerCALSProbeReader() { registerProbeReader(probeRowForReader("readCALSImage"), readCALSImageRequest); }

}  // namespace od
