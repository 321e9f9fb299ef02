/*
 * Decodes 8-bit grey rasters from two kinds of header, a text label of KEY = VALUE lines and a
 * fixed block of decimal fields, into a new world that the caller owns. The label path parses
 * first, checks the sizes against a budget, creates the world and then copies either plain lines
 * or MOC fragments. readPDSImage wraps it for documents: it tests the name and the opening bytes,
 * passes the file's length as the budget, and hands the finished world to the record.
 */
#include "Backend/Formats/Scientific/PDSImages.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <string>
#include <string_view>

#include "Backend/Formats/JPEGFiles/EXIFFromFiles.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/ImageRecord/RecordHelpers.h"
#include "Backend/Utils/CommentText.h"
#include "Backend/Utils/Files/PictureBudget.h"
#include "Backend/Utils/ODGWorld.h"

namespace od {

namespace {

constexpr std::size_t kLabelLineBytes = 4096;
constexpr std::size_t kLabelFieldBytes = 255;

// from_chars leaves v alone when it finds no number or one too large, so both read as 0. It stops
// at the first other character: "8 BITS" gives 8.
SInt64 decimal(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  SInt64 v = 0;
  std::from_chars(text.data(), text.data() + text.size(), v);
  return v;
}

struct PDSLabel {
  SInt64 recordBytes = 0, fileRecords = 0, image = 0, lines = 0, lineSamples = 0, prefix = 0, suffix = 0, bits = 0;
  std::string encoding;
  SInt64 length = 0;
};

// Lines up to "END": KEY = VALUE each, numbers in decimal.
bool readLabel(const UInt8* bytes, SInt64 length, PDSLabel* label) {
  SInt64 at = 0;
  while (at < length) {
    std::string line;
    while (at < length && bytes[at] != '\n' && bytes[at] != '\r') {
      if (line.size() < kLabelLineBytes) line.push_back(char(bytes[at]));
      ++at;
    }
    if (at < length) ++at;                                              // the end of the line
    // CR LF thus counts as one line end. Two LFs are taken together too, which loses just an empty
    // line.
    if (at < length && (bytes[at] == '\n' || bytes[at] == '\r')) ++at;  // and one more
    // The match is exact, so END_OBJECT does not stop the walk. The length includes END and its
    // line end, and sets how much of the file readPDSImage copies to the comment.
    if (line == "END") {
      label->length = at;
      return true;
    }
    const std::size_t equals = line.find(" = ");
    if (equals == std::string::npos) continue;
    std::string key = line.substr(0, equals);
    key.erase(0, key.find_first_not_of(' '));
    // Padding before the equals sign is cut here: "LINES    = 2" leaves the key LINES.
    key = key.substr(0, std::min(key.find(' '), kLabelFieldBytes));
    const std::string value = line.substr(equals + 3, kLabelFieldBytes);
    if (key == "RECORD_BYTES") label->recordBytes = decimal(value);
    else if (key == "FILE_RECORDS") label->fileRecords = decimal(value);
    else if (key == "^IMAGE") label->image = decimal(value);
    else if (key == "LINES") label->lines = decimal(value);
    else if (key == "LINE_SAMPLES") label->lineSamples = decimal(value);
    else if (key == "LINE_PREFIX_BYTES") label->prefix = decimal(value);
    else if (key == "LINE_SUFFIX_BYTES") label->suffix = decimal(value);
    else if (key == "SAMPLE_BITS") label->bits = decimal(value);
    else if (key == "ENCODING_TYPE") label->encoding = value.substr(0, value.find(' '));
  }
  return false;
}

// Uncompressed MOC fragments from offset at into the picture's rows; the rows copied.
SInt64 readMOCFragments(const UInt8* bytes, SInt64 length, SInt64 at, ODGWorld* world) {
  SInt64 row = 0;
  while (at >= 0 && at + 62 <= length && row < world->height) {
    const UInt8* h = bytes + at;
    const SInt64 lineLength = SInt64(h[43]) * 16;
    if ((h[40] == 0 && h[41] == 0) || lineLength == 0) break;
    // The length is unsigned and little-endian, held in 64 bits, so it cannot turn negative and
    // the walk moves on by at least 63 bytes.
    const SInt64 dataLength = SInt64(h[58]) | SInt64(h[59]) << 8 | SInt64(h[60]) << 16 | SInt64(h[61]) << 24;
    const SInt64 data = at + 62;
    // A fragment with another value in these four bits gives no rows, but its length still leads
    // to the next one.
    if ((h[44] & 15) == 0) {
      // copyMOCFragmentRows: whole lines inside the data and the picture only.
      const SInt64 held = std::min(dataLength, length - data);
      for (SInt64 k = 0; k < dataLength / lineLength && row < world->height; ++k) {
        if ((k + 1) * lineLength > held) break;
        std::memcpy(world->pixels + row * world->rowBytes, bytes + data + k * lineLength,
                    std::size_t(std::min(lineLength, world->width)));
        ++row;
      }
    }
    at += 63 + dataLength;
  }
  return row;
}

}  // namespace

int readPDSLabelImage(const UInt8* bytes, SInt64 length, SInt64* width, SInt64* height, SInt64* bitsPerSample,
                      ODGWorld** world, RGBColor* palette, SInt64* labelLength, SInt64 worldBudget) {
  PDSLabel l;
  if (!bytes || !world || !readLabel(bytes, length, &l)) return 0;
  if (l.image <= 1 || l.image >= length || l.lines <= 0 || l.lineSamples <= 0 || l.bits != 8) return 0;
  if (!layerFitsDataBudget(l.lineSamples, l.lines, 8, worldBudget)) return 0;
  if (createODGWorld(world, l.lineSamples, l.lines, 8) != 0) return 0;
  // No refusal follows the creation of the world, and the palette is filled after it, so a refused
  // file leaves the caller's palette as it was.
  fillGrayPalette(palette, 8, false);
  ODGWorld* w = *world;
  const bool moc = l.encoding.rfind("\"MOC", 0) == 0;
  if (moc) {
    // The division keeps the product within the file's length without overflow. Without a usable
    // record size the start is −1, and the walk returns 0 rows at once.
    const SInt64 start = l.recordBytes > 0 && l.image - 1 <= length / l.recordBytes ? (l.image - 1) * l.recordBytes : -1;
    const SInt64 rows = readMOCFragments(bytes, length, start, w);
    // A walk that reached the data's end keeps the rows it found.
    if (rows > 0 && rows < w->height) w->height = rows;
  } else {
    // Record numbers count from 1: 1000-byte records and ^IMAGE 3 start at 2000. Without
    // RECORD_BYTES the value is taken as a byte offset as it stands.
    const SInt64 origin = l.recordBytes > 0 ? (l.image - 1) * l.recordBytes : l.image;
    const SInt64 stride = l.lineSamples + l.prefix + l.suffix;
    for (SInt64 k = 0; k < l.lines; ++k) {
      const SInt64 at = origin + l.prefix + k * stride;
      if (at < 0 || at >= length) break;
      std::memcpy(w->pixels + k * w->rowBytes, bytes + at, std::size_t(std::min(l.lineSamples, length - at)));
    }
  }
  *width = w->width;
  *height = w->height;
  *bitsPerSample = 8;
  *labelLength = l.length;
  return 1;
}

bool readPDSImage(const CodecReadArgs& args) {
  if (!args.document || !args.bytes || args.length < 12) return false;
  const std::string ext = getUpperCaseExtension(args.fileName);
  if (ext != "IMQ" && ext != "IMG" && ext != "IBG") return false;
  auto startsWith = [&](SInt64 at, std::string_view text) {
    return at + SInt64(text.size()) <= args.length && std::memcmp(args.bytes + at, text.data(), text.size()) == 0;
  };
  bool labelled = startsWith(0, "PDS_VERSION_");
  if (!labelled) {
    // The first line end is sought in the first 256 bytes; a CR alone does not count as one.
    const UInt8* lf = static_cast<const UInt8*>(std::memchr(args.bytes, '\n', std::size_t(std::min<SInt64>(args.length, 256))));
    const SInt64 second = lf ? lf - args.bytes + 1 : -1;
    labelled = second > 0 && (startsWith(second, "PDS_VERSION_") || startsWith(second, "/*"));
  }
  if (!labelled) return false;
  T_BildRecS* rec = args.document->bildPtr();
  SInt64 width = 0, height = 0, bits = 0, labelLength = 0;
  ODGWorld* world = nullptr;
  if (!readPDSLabelImage(args.bytes, args.length, &width, &height, &bits, &world, rec->Palette, &labelLength,
                         args.length))
    return false;
  startLoadTiming(args.document);
  // The old world goes once the new one is complete, so a refused file leaves the record's picture
  // in place.
  disposeODGWorld(&rec->BildODGWorldPtr);
  rec->BildODGWorldPtr = world;
  setImageDimensions(args.document, width, height);
  rec->BitsProPixel = 8;
  commitODGWorldToCurrentLayer(args.document, false, false);
  codecSetFormat(args.document, "PDS3", FOUR_CHAR_CODE(".IMQ"));
  appendBytesToComment(args.bytes, labelLength, false, &rec->KommentarPtr, false);
  stopLoadTiming(args.document);
  return true;
}

int readNISTIHeadRaster(const UInt8* bytes, SInt64 length, ODGWorld** world, RGBColor* palette, SInt64* density,
                        SInt64 worldBudget) {
  // Pixels start at 296: eight bytes of length text plus the 288 header bytes. The offsets written
  // as 8 + n below count n from the header's start.
  constexpr SInt64 kHeaderBytes = 288, kPixels = 296;
  if (!bytes || !world || length < kPixels) return -1;
  // Stops at the first character that is no digit and skips no blanks, so the length field must
  // begin with a digit. Eight digits at most keep width × height far inside 64 bits.
  auto field = [&](SInt64 at, SInt64 size) {
    SInt64 v = 0;
    for (SInt64 i = 0; i < size && bytes[at + i] >= '0' && bytes[at + i] <= '9'; ++i) v = v * 10 + (bytes[at + i] - '0');
    return v;
  };
  auto text = [&](SInt64 at) {
    // Header fields are decimal numbers in eight characters, blanks before them allowed.
    SInt64 i = at;
    while (i < at + 8 && bytes[i] == ' ') ++i;
    return field(i, at + 8 - i);
  };
  if (field(0, 8) != kHeaderBytes) return -1;
  const SInt64 width = text(8 + 106), height = text(8 + 114), bits = text(8 + 122);
  if (width <= 0 || height <= 0 || bits != 8) return -1;
  if (!layerFitsDataBudget(width, height, 8, worldBudget) || createODGWorld(world, width, height, 8) != 0) return -1;
  fillGrayPalette(palette, 8, false);
  for (SInt64 y = 0; y < height; ++y) {
    const SInt64 at = kPixels + y * width;
    if (at >= length) break;
    std::memcpy((*world)->pixels + y * (*world)->rowBytes, bytes + at, std::size_t(std::min(width, length - at)));
  }
  if (density) *density = text(8 + 130);
  return 0;
}

}  // namespace od
