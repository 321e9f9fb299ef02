/*
 * Answers which image, metadata and position types a pasteboard holds and fetches their data. The
 * plain questions and getters pass one type name each straight to the pasteboard, and nothing is
 * kept between calls. Two functions choose among image kinds: one returns the first usable picture
 * in a fixed preference order, the other gathers each kind that has data so that a caller can
 * offer a choice. A GPS position may also come from plain text, which goes through a small
 * locale-independent number reader and a range check.
 */
#include "Backend/Utils/Pasteboard/ODPasteboardExtensions.h"

#include <charconv>
#include <algorithm>
#include <cmath>
#include <string_view>

namespace od {
namespace {

/// The leading number of the text as a decimal reader takes it: blanks and a sign
/// first, then digits with a point and an exponent as far as they go; 0 without one
/// ("inf" and "nan" are no numbers here). Independent of the locale (a German locale
/// must not turn "48.1" into 48).
double leadingNumberOfGPSText(std::string_view text) {
  // The scan finds where the number ends by hand, so that std::from_chars is given just that part.
  // from_chars itself takes neither leading blanks nor a plus sign, which is why both are passed
  // over first.
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r')) ++i;
  bool negative = false;
  // The sign is remembered here and applied at the end; i moves past it, so from_chars sees digits
  // or a point first.
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  const auto digit = [&](std::size_t at) { return at < text.size() && text[at] >= '0' && text[at] <= '9'; };
  // Digits are counted on both sides of the point together, so ".5" and "5." are numbers while "."
  // or a lone sign has no digits and gives 0.
  std::size_t end = i, digits = 0;
  for (; digit(end); ++end) ++digits;
  if (end < text.size() && text[end] == '.')
    for (++end; digit(end); ++end) ++digits;
  if (digits == 0) return 0;
  // An exponent counts only with its digits ("5e" is 5).
  if (end < text.size() && (text[end] == 'e' || text[end] == 'E')) {
    // The end moves past the "e" only once a digit is found after the optional sign. For "12e+" it
    // stays behind the 2 and the result is 12; for "4.81e1" it takes in the exponent and the
    // result is 48.1.
    std::size_t at = end + 1;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
    if (digit(at)) {
      end = at;
      while (digit(end)) ++end;
    }
  }
  double value = 0;
  const auto result = std::from_chars(text.data() + i, text.data() + end, value, std::chars_format::general);
  // A number that does not fit a double, such as "1e999", also reads as 0, so the result is always
  // finite.
  if (result.ec != std::errc()) return 0;
  return negative ? -value : value;
}

// Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx), which is one for each
// character in well-formed text. A two-byte letter C3 A9 counts once, for C3.
std::size_t characterCountOfUTF8(const std::string& text) {
  std::size_t count = 0;
  for (unsigned char c : text) count += (c & 0xC0) != 0x80;
  return count;
}

}  // namespace

std::string mimeTypeOfPasteboardType(const std::string& type) {
  if (type == kODPasteboardTypePNG) return "image/png";
  if (type == kODPasteboardTypeICC) return "application/vnd.iccprofile";
  if (type == kODPasteboardTypeICNS) return "image/x-icns";
  return {};
}

bool hasANPADataInPasteboard(const ODPasteboard& p) { return p.hasType(kODPasteboardTypeIPTC); }
bool hasEXIFDataInPasteboard(const ODPasteboard& p) { return p.hasType(kODPasteboardTypeEXIF); }
bool hasPixBDataInPasteboard(const ODPasteboard& p) { return p.hasType(kODPasteboardTypePixB); }
bool hasRowBDataInPasteboard(const ODPasteboard& p) { return p.hasType(kODPasteboardTypeRowB); }
bool hasRectDataInPasteboard(const ODPasteboard& p) { return p.hasType(kODRectPasteboardType); }
bool hasPosDataInPasteboard(const ODPasteboard& p) { return p.hasType(kODPosPasteboardType); }
bool hasICCDataInPasteboard(const ODPasteboard& p) { return p.hasType(kODPasteboardTypeICC); }
bool hasPNGDataInPasteboard(const ODPasteboard& p) { return p.hasType(kODPasteboardTypePNG); }
bool hasICNSDataInPasteboard(const ODPasteboard& p) { return p.hasType(kODPasteboardTypeICNS); }
bool hasOnlyTIFFInPasteboard(const ODPasteboard& p) { return p.hasType(kODPasteboardTypeTIFF); }
bool hasPDFDataInPasteboard(const ODPasteboard& p) { return p.hasType(kODPasteboardTypePDF); }
bool hasImageInPasteboard(const ODPasteboard& p) { return hasOnlyTIFFInPasteboard(p) || hasPDFDataInPasteboard(p); }

bool hasGPSDataInPasteboard(const ODPasteboard& p) {
  // The item type counts by its presence alone and its data is not read. Only without it is the
  // text parsed, into locals that are then dropped.
  if (p.hasType(kODPasteboardTypeGPS)) return true;
  double latitude = 0, longitude = 0;
  return getGPSFromPasteboard(p, &latitude, &longitude);
}

std::optional<ODPasteboardData> IPTCData(const ODPasteboard& p) { return p.dataForType(kODPasteboardTypeIPTC); }
std::optional<ODPasteboardData> EXIFData(const ODPasteboard& p) { return p.dataForType(kODPasteboardTypeEXIF); }
std::optional<ODPasteboardData> GPSData(const ODPasteboard& p) { return p.dataForType(kODPasteboardTypeGPS); }
std::optional<ODPasteboardData> PixBData(const ODPasteboard& p) { return p.dataForType(kODPasteboardTypePixB); }
std::optional<ODPasteboardData> RowBData(const ODPasteboard& p) { return p.dataForType(kODPasteboardTypeRowB); }
std::optional<ODPasteboardData> ICCData(const ODPasteboard& p) { return p.dataForType(kODPasteboardTypeICC); }
std::optional<ODPasteboardData> PNGData(const ODPasteboard& p) { return p.dataForType(kODPasteboardTypePNG); }
std::optional<ODPasteboardData> ICNSData(const ODPasteboard& p) { return p.dataForType(kODPasteboardTypeICNS); }
std::optional<ODPasteboardData> onlyTIFFData(const ODPasteboard& p) { return p.dataForType(kODPasteboardTypeTIFF); }
std::optional<ODPasteboardData> PDFData(const ODPasteboard& p) { return p.dataForType(kODPasteboardTypePDF); }

// Falls back to PDF only when no TIFF data comes back at all; TIFF data of length zero is still
// returned. pastableImageData differs here, since it moves on past empty data.
std::optional<ODPasteboardData> TIFForPDFData(const ODPasteboard& p) {
  if (auto tiff = onlyTIFFData(p)) return tiff;
  return PDFData(p);
}

std::optional<ODPasteboardData> pastableImageData(const ODPasteboard& p) {
  // The order of this list is the order of preference. A type that is announced but yields no
  // bytes is passed over, so an empty TIFF beside a filled PNG gives the PNG.
  for (const char* type : {kODPasteboardTypeTIFF, kODPasteboardTypePDF, kODPasteboardTypePNG, kODPasteboardTypeICNS})
    if (p.hasType(type))
      if (auto data = p.dataForType(type); data && !data->empty()) return data;
  return std::nullopt;
}

// A false result has two forms: the early returns leave both outputs untouched, while a position
// out of range has already been stored. Callers must therefore go by the result and not by changed
// values. Either pointer may be null.
bool getGPSFromPasteboard(const ODPasteboard& p, double* latitude, double* longitude) {
  if (!p.hasType(kODPasteboardTypeString)) return false;
  const std::optional<std::string> text = p.stringForType(kODPasteboardTypeString);
  if (!text) return false;
  // The limits below are in characters, not bytes, and include blanks and the comma: "1,2,3" has 5
  // and is refused for its length alone.
  const std::size_t length = characterCountOfUTF8(*text);
  if (length < 6 || length > 29) return false;
  const std::size_t comma = text->find(',');
  if (comma == std::string::npos || text->find(',', comma + 1) != std::string::npos) return false;
  // The views point into text, which lives until the function returns. Each part stops at its
  // first character that is not part of the number, so "12.5x" gives 12.5.
  const double lat = leadingNumberOfGPSText(std::string_view(*text).substr(0, comma));
  const double lon = leadingNumberOfGPSText(std::string_view(*text).substr(comma + 1));
  if (latitude) *latitude = lat;
  if (longitude) *longitude = lon;
  return lat >= -90 && lat <= 90 && lon >= -180 && lon <= 180;
}

ODPasteboardDictionary availableImageDatasInPasteboard(const ODPasteboard& p) {
  ODPasteboardDictionary found;
  // Pairs the pasteboard's type name with the key used in the result. The result is a map sorted
  // by key, so the order here does not reach the caller.
  const std::pair<const char*, const char*> kinds[] = {
      {kODPasteboardTypePDF, "PDFData"},   {kODPasteboardTypePNG, "PNGData"},   {kODPasteboardTypeTIFF, "TIFFData"},
      {kODPasteboardTypeICNS, "ICNSData"}, {kODPasteboardTypePixB, "PixBData"}, {kODPasteboardTypeRowB, "RowBData"},
  };
  // The list is taken once and serves twice, for the kinds held and for the marker of our own
  // copies.
  const std::vector<std::string> held = p.types();
  for (const auto& [type, key] : kinds) {
    if (std::find(held.begin(), held.end(), type) == held.end()) continue;
    std::optional<ODPasteboardData> data = p.dataForType(type);
    // Kinds without bytes get no entry. The check for "TIFFData" further down relies on this: a
    // PNG is dropped only when a TIFF with real data remains to stand for it.
    if (data && !data->empty()) found[key] = std::move(*data);
  }
  // Our own copy writes a PNG beside its TIFF for other programs: the same picture, not
  // a second form to choose between, so pasting it back asks nothing.
  if (found.count("TIFFData") &&
      std::find(held.begin(), held.end(), kODDocumentDataUniqueIDPasteboardType) != held.end())
    found.erase("PNGData");
  return found;
}

}  // namespace od
