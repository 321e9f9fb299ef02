/*
 * Reads several small picture formats into the document's image record and writes one of them, the
 * X-Face text. A reader first tests the bytes, the extension or the length and returns false
 * before touching the document when they do not fit. Gatan and TCL then describe their samples to
 * the raw import, while X-Face, CVP and .422 open a world with startMinorWorld, fill its rows and
 * end with finishMinorWorld. The X-Face reader and encoder share one compface library and one
 * mutex, because that library works in globals.
 */
#include "Backend/Formats/Minor/SmallModules.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "Backend/Formats/Minor/MinorSupport.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/ImageRecord/RecordHelpers.h"
#include "Backend/Utils/Files/FileServices.h"
#include "Backend/Utils/MacTypesExtensions.h"
#include "Backend/Utils/ODGWorld.h"
#include "Backend/Utils/ODQContexts.h"

#include "Platform/CarbonCore/OnDemandLibraries.h"

namespace od {

namespace {

// ---- Gatan and TCL: a header, then samples for the raw import -----------------------

struct GatanHeader {
  SInt64 dataStart = 0, total = 0, width = 0, height = 0;
  SInt32 mode = 0;
};

// Offsets count from the FF FF mark, which an optional 10-byte prefix can push back. *h is filled
// while the checks still run, so its values count only when the result is true.
bool parseGatanHeader(const UInt8* b, SInt64 length, GatanHeader* h) {
  SInt64 at = 0;
  if (length >= 2 && b[0] == 0 && b[1] == '=') at = 10;
  // This one length test covers the 14 header bytes read below; with the prefix the file needs at
  // least 24.
  if (length < at + 14 || b[at] != 0xFF || b[at + 1] != 0xFF) return false;
  const UInt8* p = b + at + 2;
  h->total = minorBE32(p);
  h->width = minorBE16(p + 4);
  h->height = minorBE16(p + 6);
  const SInt64 bytesPerPixel = minorBE16(p + 8);
  switch (minorBE16(p + 10)) {
    case 1: h->mode = kRawGraySigned16; break;
    case 2: h->mode = kRawGrayFloat; break;
    case 3: h->mode = kRawGrayDouble; break;
    case 6: h->mode = kRawGray8Bit; break;
    default: return false;
  }
  h->dataStart = at + 14;
  // The total also counts the four 16-bit fields after it, hence the 8: 3 × 2 samples of one byte
  // give 6 + 8 = 14.
  return h->width > 0 && h->height > 0 && h->width * h->height * bytesPerPixel + 8 == h->total;
}

// ---- Magic Lantern .422 --------------------------------------------------------------

constexpr SInt64 kMagicLanternGrids[][2] = {{1, 1}, {1, 2}, {2, 2}, {3, 2}, {3, 3}, {4, 3}, {4, 4}, {5, 4}, {5, 5}};
constexpr SInt64 kMagicLanternTiles[][2] = {
    {1120, 746}, {1872, 1080}, {1024, 680}, {1560, 884}, {944, 632},  {928, 616},  {1576, 1048}, {1576, 632},
    {720, 480},  {1056, 704},  {1720, 974}, {1280, 580}, {640, 480},  {1024, 680}, {1056, 756},  {1728, 972},
    {1680, 945}, {1280, 560},  {1152, 768}, {1904, 1270}, {1920, 1080}, {1920, 540}, {960, 540}};

// Takes a channel in millionths. The 500000 that callers add rounds to nearest: 254.6 arrives as
// 255100000 and gives 255.
UInt8 clampedChannel(SInt64 scaled) {
  // Quotients truncate toward zero, as C division does.
  return UInt8(std::clamp<SInt64>(scaled / 1000000, 0, 255));
}

// Tiles row of tiles by row of tiles, U Y0 V Y1 for each pair of pixels; from the first
// row the data cannot hold, rows stay as they are.
void decodeMagicLanternTiles(const UInt8* bytes, SInt64 length, const MagicLanternGeometry& g, ODGWorld* world) {
  // An odd width still reads a whole last pair: for 5 pixels a row advances 10 bytes but needs 12
  // to be present.
  const SInt64 rowBytes = g.tileWidth * 2, readBytes = (g.tileWidth + 1) / 2 * 4;
  SInt64 at = 0;
  for (SInt64 ty = 0; ty < g.down; ++ty)
    for (SInt64 tx = 0; tx < g.across; ++tx)
      for (SInt64 r = 0; r < g.tileHeight; ++r, at += rowBytes) {
        if (at + readBytes > length) return;
        const UInt8* s = bytes + at;
        UInt8* px = world->pixels + (ty * g.tileHeight + r) * world->rowBytes + tx * g.tileWidth * 4;
        for (SInt64 x = 0; x < g.tileWidth; x += 2, s += 4) {
          // Chroma bytes are signed as stored, with no offset of 128 to take off: 0xFF means -1.
          const SInt64 cb = SInt8(s[0]), cr = SInt8(s[2]);
          // Both pixels of a pair share cb and cr; the second test drops the extra pixel of an odd
          // width.
          for (int k = 0; k < 2 && x + k < g.tileWidth; ++k, px += 4) {
            // Whole-number arithmetic in millionths: y 100, cr 10, cb 0 give red 114520000, so
            // 114, and green 93358590, so 93.
            const SInt64 y0 = SInt64(s[1 + 2 * k]) * 1000000;
            px[0] = 0;
            px[1] = clampedChannel(y0 + cr * 1402000 + 500000);
            px[2] = clampedChannel(y0 - cb * 344136 - cr * 714141 + 500000);
            px[3] = clampedChannel(y0 + cb * 1772000 + 500000);
          }
        }
      }
}

// ---- X-Face ---------------------------------------------------------------------------

// compface's decoder, taken from the library at the first X-Face: uncompface decodes the
// compressed text in the buffer and leaves the face in F, one byte a pixel. Its state
// is process-wide. Null entries when the library cannot be loaded (said once on
// standard error).
struct Compface {
  // Must stay the first member: members are initialised in order of declaration, and the lookups
  // below use it.
  OnDemandLibraries library{"libcompface.so.1"};
  int (*uncompface)(char* buffer) = reinterpret_cast<int (*)(char*)>(library.find("uncompface"));
  int (*compface)(char* buffer) = reinterpret_cast<int (*)(char*)>(library.find("compface"));
  // Points at the library's own array, so the next decoding overwrites what it shows.
  const char* face = static_cast<const char*>(library.find("F"));
  Compface() {
    if (!library.loaded())
      std::fprintf(stderr, "[OD] X-Face pictures cannot be read: compface could not be loaded (%s)\n",
                   library.failure().c_str());
  }
};

// The object is never deleted, so the library stays loaded and its function pointers stay valid
// until the process ends.
const Compface& compface() {
  static const Compface* once = new Compface;  // kept for the process
  return *once;
}

// compface keeps its state in globals: one decoding at a time.
std::mutex& compfaceMutex() {
  static std::mutex m;
  return m;
}

constexpr int kFaceSide = 48;

}  // namespace

bool readGatanImage(const CodecReadArgs& args) {
  GatanHeader h;
  if (!args.document || !args.bytes || !parseGatanHeader(args.bytes, args.length, &h)) return false;
  RawImportParameters p;
  p.width = h.width, p.height = h.height;
  p.colorMode = kRawColorGray, p.mode = h.mode;
  p.byteOrder = kRawByteOrderBigEndian;
  // The import sets the record's size and depth once the samples are read.
  const SInt64 available = std::min(h.total, args.length - h.dataStart);
  // The header test compares header fields with each other, not with the file's length, so a cut
  // file gets this far; available keeps the import within the bytes at hand.
  if (!importRawPixelData(args.context, args.document, FOUR_CHAR_CODE("GSHN"), args.bytes + h.dataStart, available, p,
                          args.alertKind, args.progress))
    return false;
  getStr255("GATAN", args.document->bildPtr()->Verfahren);
  return true;
}

bool readTCLImage(const CodecReadArgs& args) {
  const UInt8* b = args.bytes;
  // The length test comes before the comparison at 256 and keeps it inside the file.
  if (!args.document || !b || args.length < 512 || minorBE16(b) != 1 || std::memcmp(b + 256, "TCL", 3) != 0)
    return false;
  const SInt64 width = minorBE16(b + 2), height = minorBE16(b + 4);
  if (width < 1 || height < 1 || args.length < width * height + 512) return false;
  RawImportParameters p;
  p.width = width, p.height = height;
  p.colorMode = kRawColorGray, p.mode = kRawGray8Bit;
  p.byteOrder = kRawByteOrderBigEndian;
  // The whole file is passed with an offset, where the Gatan reader passes a pointer already past
  // its header.
  p.offset = 512;
  p.whiteIsZero = true;
  const bool read = importRawPixelData(args.context, args.document, FOUR_CHAR_CODE("TCLl"), b, args.length, p,
                                       args.alertKind, args.progress);
  getStr255("TCL", args.document->bildPtr()->Verfahren);
  return read;
}

bool readXFaceImage(const CodecReadArgs& args) {
  const UInt8* b = args.bytes;
  if (!args.document || !b) return false;
  static constexpr char kTag[] = "X-Face:";
  constexpr SInt64 kTagLength = 7;
  SInt64 found = -1;
  for (SInt64 i = 0; i < 4096 && i + kTagLength <= args.length; ++i) {
    // Tab (9) is the lowest byte accepted, and the test covers just the bytes up to the tag.
    if (b[i] < 9) return false;  // not text
    if (std::memcmp(b + i, kTag, kTagLength) == 0) {
      found = i;
      break;
    }
  }
  if (found < 0) return false;
  SInt64 at = found + kTagLength;
  while (at < args.length && (b[at] == ' ' || b[at] == '\t')) ++at;
  // compface reads up to a NUL and writes its text form of the face over the buffer.
  std::vector<char> text(std::size_t(std::max<SInt64>(args.length - at + 1, 4096)), 0);
  // The buffer is zero-filled and at least one byte longer than the copy, so the text ends with a
  // NUL.
  std::memcpy(text.data(), b + at, std::size_t(args.length - at));
  UInt8 face[kFaceSide * kFaceSide];
  {
    // The lock also covers the copy out of the library's array; released earlier, another decoding
    // could replace the face halfway.
    std::lock_guard<std::mutex> lock(compfaceMutex());
    const Compface& decoder = compface();
    if (!decoder.uncompface || !decoder.face || decoder.uncompface(text.data()) < 0) {
      // The tag has been recognised by now, so a failure is reported instead of being left
      // silently to the next reader.
      reportFileError(args.context, -1, args.fileName, args.alertKind);
      return false;
    }
    for (int i = 0; i < kFaceSide * kFaceSide; ++i) face[i] = UInt8(decoder.face[i]);
  }
  ODGWorld* world = startMinorWorld(args, kFaceSide, kFaceSide, 1);
  if (!world) return false;
  T_BildRecS* rec = args.document->bildPtr();
  setBlackWhitePalette(true, rec->Palette);
  for (int y = 0; y < kFaceSide; ++y) {
    UInt8* row = world->pixels + y * world->rowBytes;
    std::memset(row, 0, std::size_t(world->rowBytes));
    // The leftmost pixel takes the highest bit: x = 10 sets 0x20 in byte 1.
    for (int x = 0; x < kFaceSide; ++x)
      if (face[y * kFaceSide + x]) row[x >> 3] |= UInt8(0x80 >> (x & 7));
  }
  finishMinorWorld(args, "X-Face", FOUR_CHAR_CODE("TEXT"));
  return true;
}

std::optional<std::string> encodeXFaceText(const UInt8* face) {
  if (!face) return std::nullopt;
  // compface reads the face as hexadecimal words of 16 pixels (the leftmost the highest
  // bit) and writes the compressed text over the same buffer; its longest text is well
  // under 1,100 bytes.
  std::vector<char> buffer(8192, 0);
  // A word prints as 7 characters, so the 144 words take 1,008 of the 8,192 bytes.
  std::size_t at = 0;
  for (int y = 0; y < kFaceSide; ++y)
    for (int word = 0; word < kFaceSide / 16; ++word) {
      unsigned bits = 0;
      for (int x = 0; x < 16; ++x)
        if (face[y * kFaceSide + word * 16 + x]) bits |= 0x8000u >> x;
      at += std::size_t(std::snprintf(buffer.data() + at, buffer.size() - at, "0x%04X,", bits));
    }
  std::lock_guard<std::mutex> lock(compfaceMutex());
  const Compface& coder = compface();
  if (!coder.compface || coder.compface(buffer.data()) < 0) return std::nullopt;
  // Forces an end inside the buffer before it is read as a C string.
  buffer.back() = 0;
  std::string text(buffer.data());
  if (text.empty()) return std::nullopt;
  return text;
}

// The extension is the whole recognition test, as no bytes are checked; any length is accepted.
bool readCVPImage(const CodecReadArgs& args) {
  if (!args.document || !args.bytes || minorExtension(args) != "CVP") return false;
  constexpr SInt64 kSide = 512, kPlane = kSide * kSide;
  ODGWorld* world = startMinorWorld(args, kSide, kSide, 32);
  if (!world) return false;
  // Bytes past the end read as 0, so a short file gives a picture whose missing planes are black.
  const auto at = [&](SInt64 i) { return i < args.length ? args.bytes[i] : UInt8(0); };
  for (SInt64 y = 0; y < kSide; ++y) {
    UInt8* px = world->pixels + y * world->rowBytes;
    for (SInt64 x = 0; x < kSide; ++x, px += 4) {
      const SInt64 i = y * kSide + x;
      px[0] = 0, px[1] = at(i), px[2] = at(kPlane + i), px[3] = at(2 * kPlane + i);
    }
  }
  finishMinorWorld(args, "CVP", FOUR_CHAR_CODE("CVP "));
  return true;
}

MagicLanternGeometry findMagicLantern422Geometry(SInt64 length) {
  MagicLanternGeometry g;
  if (length < 4 || length % 2) return g;
  // Smaller grids are tried first and the first match wins: 4147200 bytes fit one 1920 × 1080 tile
  // and also two of 1920 × 540, and the single tile is returned.
  for (const auto& grid : kMagicLanternGrids)
    for (const auto& tile : kMagicLanternTiles)
      if (grid[0] * grid[1] * 2 * tile[0] * tile[1] == length) return {grid[0], grid[1], tile[0], tile[1]};
  const SInt64 pixels = length / 2;
  // With r as the ratio, width is the root of pixels × r. A length of 24 means 12 pixels: the root
  // of 16 is 4, 4 / r is 3, and 4 × 3 is 12.
  for (const double ratio : {4.0 / 3.0, 16.0 / 9.0}) {
    const double side = std::sqrt(double(pixels) * ratio);
    const auto width = SInt64(side), height = SInt64(side / ratio);
    // Both sides were truncated, so the product must match exactly or the shape is refused.
    if (width * height == pixels) return {1, 1, width, height};
  }
  return g;
}

bool readMagicLantern422Image(const CodecReadArgs& args) {
  if (!args.document || !args.bytes || minorExtension(args) != "422") return false;
  const MagicLanternGeometry g = findMagicLantern422Geometry(args.length);
  if (g.across < 1) return false;
  const SInt64 width = g.tileWidth * g.across, height = g.tileHeight * g.down;
  ODGWorld* world = startMinorWorld(args, width, height, 32);
  if (!world) return false;
  // The tile decoder stops at the first row the data cannot hold, so the rows must be black
  // beforehand.
  for (SInt64 y = 0; y < height; ++y) std::memset(world->pixels + y * world->rowBytes, 0, std::size_t(world->rowBytes));
  decodeMagicLanternTiles(args.bytes, args.length, g, world);
  finishMinorWorld(args, "MAGIC LANTERN .422", FOUR_CHAR_CODE(".422"));
  return true;
}

SInt64 getByteBlockLength(const RawImportRecord& block) { return rawImportRecordDataSize(block); }

bool decodeRawDataToContext(ODBContextManager* context, const RawImportRecord& block,
                            const RawImportParameters& parameters, CGContextRef* outContext, CGRect* outBounds) {
  return renderRawImportPreview(context, block, parameters, outContext, outBounds);
}

// Fields have a fixed width, so *at moves by width even when a NUL or the end of the text cuts the
// copy short.
void readZeroTerminatedField(const char* text, SInt64 length, SInt64* at, char* buffer, SInt64 width) {
  SInt64 n = 0;
  while (n < width && *at + n < length && text[*at + n] != 0) {
    buffer[n] = text[*at + n];
    ++n;
  }
  buffer[n] = 0;
  *at += width;
}

}  // namespace od
