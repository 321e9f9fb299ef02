/*
 * Converts between small one-bit picture files and the program's worlds and images. A reader
 * checks signature, size and data length first, then takes a world from startBilevelWorld, fills
 * its rows with set bits for black, and ends with finishMinorWorld. A writer lets MonoRows turn
 * the image into packed rows, builds the file in memory and hands it over in a single
 * codecWriteFile call. Both directions share the polarity of set bit black, so WBMP, which has it
 * the other way round, is inverted on reading and on writing. The multi-byte integer, hexadecimal
 * and PGC packet helpers come in pairs, and a change to one side must be matched in the other.
 */
#include "Backend/Formats/Minor/Legacy/BilevelDevices.h"

#include <algorithm>
#include <cstring>

#include "Backend/Formats/Codec/MonochromeRows.h"
#include "Backend/Formats/Minor/MinorSupport.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/ImageRecord/RecordHelpers.h"
#include "Backend/Utils/Files/PictureBudget.h"
#include "Backend/Utils/ODGWorld.h"
#include "Backend/Utils/StringLists/MessageReporting.h"

namespace od {

namespace {

constexpr SInt32 kWBMPNote = 12;
constexpr SInt32 kWBMPLargeNote = 16;
constexpr SInt32 kPGCNote = 14;
constexpr SInt32 kNokiaNote = 15;
constexpr SInt32 kLogoReasonMessage = 192;
// Compared with the estimated file size in writeWBMPImage; a larger file gets a second note but is
// still written.
constexpr SInt64 kWAPGatewayBytes = 1397;
// One Portfolio screen: 240 × 64 pixels at one bit each, so 64 rows of 30 bytes.
constexpr SInt64 kPortfolioBytes = 1920;

/// The packed one-bit rows of the writers (set bit black, leftmost pixel high),
/// freed with the holder.
struct MonoRows {
  UInt8* rows = nullptr;
  SInt64 bytesPerRow = 0;
  MonoRows(CGContextRef image, SInt64 width, SInt64 height) {
    // When no rows come back the pointer stays null, so a writer must test rows before it calls
    // row().
    createMonochromeRows(image, width, height, &rows, &bytesPerRow);
  }
  ~MonoRows() { disposeMonochromeRows(&rows); }
  // A copy would hold the same pointer, and the rows would then be disposed of twice.
  MonoRows(const MonoRows&) = delete;
  MonoRows& operator=(const MonoRows&) = delete;
  const UInt8* row(SInt64 y) const { return rows + y * bytesPerRow; }
};

// Answers a reference into args, so the result must not outlive them.
const std::string& shownName(const CodecWriteArgs& args) {
  return args.targetName.empty() ? args.fileName : args.targetName;
}

// Without a context nothing is shown and the write carries on; a note does not decide whether a
// file is written.
void note(const CodecWriteArgs& args, SInt32 number) {
  if (args.context) showNumberedNote(*args.context, number, shownName(args), SInt16(args.alertKind));
}

/// A one-bit world with white as entry 0 and black as entry 1.
ODGWorld* startBilevelWorld(const CodecReadArgs& args, SInt64 width, SInt64 height) {
  // Callers have checked args.document before this point, since the palette is reached through it.
  ODGWorld* world = startMinorWorld(args, width, height, 1);
  if (!world) return nullptr;
  RGBColor* palette = args.document->bildPtr()->Palette;
  assignRGBColor8(&palette[0], 255, 255, 255);
  assignRGBColor8(&palette[1], 0, 0, 0);
  return world;
}

/// A WBMP multi-byte integer at *at; false past the data, for a value beyond
/// 2^24 or for more than five bytes (a run of empty continuation bytes buys
/// nothing).
bool readMultiByteInteger(const UInt8* b, SInt64 length, SInt64* at, SInt64* value) {
  SInt64 v = 0;
  for (int n = 0; n < 5; ++n) {
    if (*at >= length) return false;
    if (v & (SInt64(1) << 24)) return false;
    // The position moves on with each byte taken, so after a success *at stands on the byte
    // following the integer.
    const UInt8 c = b[(*at)++];
    // Seven bits join from the right: 0x81 0x00 gives 1, then 1 << 7 | 0 = 128.
    v = v << 7 | (c & 0x7F);
    if (!(c & 0x80)) {
      *value = v;
      return true;
    }
  }
  // Five bytes were read and the last still announced another; *value is left untouched.
  return false;
}

int logoHexValue(UInt8 c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

/// Two hexadecimal digits at p; -1 when either is not one.
int parseHexByteString(const UInt8* p) {
  // Reads two bytes without a length check, so the caller must know that both exist. "a5" gives 10
  // << 4 | 5 = 165.
  const int h = logoHexValue(p[0]), l = logoHexValue(p[1]);
  return h < 0 || l < 0 ? -1 : h << 4 | l;
}

// Writes upper-case digits, high half first; parseHexByteString takes either case.
void appendHexByte(std::string* text, UInt8 v) {
  static const char kDigits[] = "0123456789ABCDEF";
  text->push_back(kDigits[v >> 4]);
  text->push_back(kDigits[v & 15]);
}

}  // namespace

// ---- WBMP
// -----------------------------------------------------------------------------

void writeWBMPMultiByteInteger(std::vector<UInt8>* out, UInt32 value) {
  // Five groups of seven bits hold 35 bits, enough for a full UInt32.
  UInt8 groups[5];
  int n = 0;
  do {
    // Groups are collected from the low end and written out backwards: 128 yields the groups 0 and
    // 1, hence the bytes 0x81 0x00. The loop tests at its end so that 0 still produces one byte.
    groups[n++] = UInt8(value & 0x7F);
    value >>= 7;
  } while (value && n < 5);
  while (n-- > 0) out->push_back(UInt8(groups[n] | (n ? 0x80 : 0)));
}

bool readWBMPImage(const CodecReadArgs& args, bool probing) {
  if (!args.document || !args.bytes || args.length < 4) return false;
  const UInt8* b = args.bytes;
  if (b[0] != 0) return false;
  // Two zero bytes are a weak signature, so probing also asks for the extension. This comes before
  // the header check below, which keeps files of other kinds from being refused there as damaged
  // WBMPs.
  if (probing) {
    const std::string ext = minorExtension(args);
    if (ext != "WBM" && ext != "WBMP") return false;
  }
  // Type 0 has no fixed header fields: a set bit announces extension headers or
  // settings this reader does not know, and the picture cannot be found behind them.
  if (b[1] != 0) {
    refuseDamagedFile(args.context, args.fileName, "its header announces fields the format's type 0 does not have",
                      args.alertKind);
    return false;
  }
  // The integers start behind the two header bytes, and at runs through both, so width must be
  // read before height.
  SInt64 at = 2, width = 0, height = 0;
  if (!readMultiByteInteger(b, args.length, &at, &width) || !readMultiByteInteger(b, args.length, &at, &height))
    return false;
  if (width <= 0 || height <= 0) return false;
  const SInt64 rowBytes = (width + 7) / 8;
  // Dividing the bytes left, rather than multiplying the claimed size, keeps a huge height from
  // overflowing. A 16 × 2 picture with two bytes of data gives 2 / 2 = 1 row and is declined;
  // surplus bytes at the end are accepted.
  if ((args.length - at) / rowBytes < height) return false;

  ODGWorld* world = startBilevelWorld(args, width, height);
  if (!world) return false;
  // WBMP's set bit is white; ours is black.
  for (SInt64 y = 0; y < height; ++y) {
    // File rows follow one another at rowBytes, while the world has a row length of its own, so
    // the two offsets are computed separately.
    const UInt8* s = b + at + y * rowBytes;
    UInt8* d = world->pixels + y * world->rowBytes;
    for (SInt64 i = 0; i < rowBytes; ++i) d[i] = UInt8(~s[i]);
    // A cancelled read leaves before finishMinorWorld and reports failure.
    if (codecRowCancelled(args, y + 1, height)) return false;
  }
  finishMinorWorld(args, "WBMP", FOUR_CHAR_CODE("WBMP"));
  return true;
}

bool writeWBMPImage(const CodecWriteArgs& args) {
  // The upper limit keeps the casts to UInt32 below from losing bits.
  if (!args.image || args.width <= 0 || args.height <= 0 || args.width > (1 << 24) || args.height > (1 << 24))
    return false;
  note(args, kWBMPNote);
  MonoRows mono(args.image, args.width, args.height);
  if (!mono.rows) return false;
  // For example 120 × 100 counts 15 × 100 + 4 = 1504 bytes and gets the note, while 100 × 100
  // counts 13 × 100 + 4 = 1304 and does not.
  if (args.height * mono.bytesPerRow + 4 > kWAPGatewayBytes) note(args, kWBMPLargeNote);
  std::vector<UInt8> file = {0, 0};
  writeWBMPMultiByteInteger(&file, UInt32(args.width));
  writeWBMPMultiByteInteger(&file, UInt32(args.height));
  const std::size_t head = file.size();
  file.resize(head + std::size_t(args.height * mono.bytesPerRow));
  UInt8* out = file.data() + head;
  // Rows go out at bytesPerRow, with no gap between them; readWBMPImage expects width / 8 rounded
  // up. The unused bits at a row's end are inverted along with the rest.
  for (SInt64 y = 0; y < args.height; ++y)
    for (SInt64 i = 0; i < mono.bytesPerRow; ++i) *out++ = UInt8(~mono.row(y)[i]);
  return codecWriteFile(args, FOUR_CHAR_CODE("WBMP"), file.data(), SInt64(file.size()));
}

// ---- Nokia NGG, NCG and NOL
// --------------------------------------------------------------

bool readNokiaImage(const CodecReadArgs& args) {
  if (!args.document || !args.bytes || args.length < 16) return false;
  const UInt8* b = args.bytes;
  const bool nol = std::memcmp(b, "NOL", 3) == 0;
  if (!nol && std::memcmp(b, "NGG", 3) != 0 && std::memcmp(b, "NCG", 3) != 0) return false;
  if (b[3] != 0 || b[4] != 1 || b[5] != 0) return false;
  // NOL has two 16-bit codes ahead of the size, which moves the size from offset 6 to 10 and the
  // pixels from 16 to 20.
  const SInt64 sizeAt = nol ? 10 : 6;
  const SInt64 dataAt = sizeAt + 10;
  // The first length check covers only the 16-byte header; a NOL needs 20.
  if (args.length < dataAt) return false;
  const SInt64 width = minorLE16(b + sizeAt), height = minorLE16(b + sizeAt + 2);
  if (width <= 0 || height <= 0) return false;
  // The data hold one character a pixel, so the bytes left divided by the width give the number of
  // complete rows.
  if ((args.length - dataAt) / width < height) {
    reportIncompleteImageData(args.fileName);  // cut short: damaged, not of no format
    return false;
  }

  ODGWorld* world = startBilevelWorld(args, width, height);
  if (!world) return false;
  T_BildRecS* rec = args.document->bildPtr();
  if (nol) {
    rec->MNC = SInt16(minorLE16(b + 6));
    rec->MCC = SInt16(minorLE16(b + 8));
  }
  const UInt8* c = b + dataAt;
  for (SInt64 y = 0; y < height; ++y) {
    UInt8* row = world->pixels + y * world->rowBytes;
    // The loop below only sets bits, so each row must start out white.
    std::memset(row, 0, std::size_t(world->rowBytes));
    // The source pointer runs on from row to row without padding. A character other than '0'
    // counts as black; x = 10 sets mask 0x20 in byte 1.
    for (SInt64 x = 0; x < width; ++x, ++c)
      if (*c != '0') row[x >> 3] |= UInt8(0x80 >> (x & 7));
  }
  finishMinorWorld(args, "Mobil Phone (Nokia)", nol ? FOUR_CHAR_CODE("NOL ") : FOUR_CHAR_CODE("NGGC"));
  return true;
}

bool writeNokiaImage(const CodecWriteArgs& args, int variant) {
  if (!args.image || args.width <= 0 || args.height <= 0 || args.width > 0xFFFF || args.height > 0xFFFF) return false;
  // Any variant other than 50 is written as NGG.
  const bool nol = variant == 50;
  note(args, kNokiaNote);
  MonoRows mono(args.image, args.width, args.height);
  if (!mono.rows) return false;
  std::vector<UInt8> file = {UInt8('N'), UInt8(nol ? 'O' : 'G'), UInt8(nol ? 'L' : 'G'), 0, 1, 0};
  // Low byte first, matching minorLE16 in the reader.
  const auto le16 = [&file](UInt32 v) { file.insert(file.end(), {UInt8(v), UInt8(v >> 8)}); };
  if (nol) {
    // Without a document both codes are written as 0, which keeps the size at the offset where the
    // reader looks for it.
    const T_BildRecS* rec = args.document ? args.document->bildPtr() : nullptr;
    le16(rec ? UInt16(rec->MNC) : 0);
    le16(rec ? UInt16(rec->MCC) : 0);
  }
  le16(UInt32(args.width));
  le16(UInt32(args.height));
  // readNokiaImage steps over these six bytes without checking them.
  file.insert(file.end(), {1, 0, 1, 0, 0x4A, 0});
  file.reserve(file.size() + std::size_t(args.width * args.height));
  for (SInt64 y = 0; y < args.height; ++y)
    for (SInt64 x = 0; x < args.width; ++x) file.push_back((mono.row(y)[x >> 3] & (0x80 >> (x & 7))) ? '1' : '0');
  return codecWriteFile(args, nol ? FOUR_CHAR_CODE("NOL ") : FOUR_CHAR_CODE("NGGC"), file.data(), SInt64(file.size()));
}

// ---- OTA
// --------------------------------------------------------------------------------

std::vector<UInt8> makeOTABytes(const UInt8* rows, SInt64 bytesPerRow, SInt64 width, SInt64 height) {
  std::vector<UInt8> out;
  if (!rows || width <= 0 || height <= 0 || width > 0xFFFF || height > 0xFFFF) return out;
  // Both sides must fit a byte for the short header; one larger side moves both to two bytes, high
  // byte first. 300 × 10 becomes 10 01 2C 00 0A 01.
  if (width < 256 && height < 256)
    out = {0, UInt8(width), UInt8(height), 1};
  else
    out = {0x10, UInt8(width >> 8), UInt8(width), UInt8(height >> 8), UInt8(height), 1};
  const std::size_t head = out.size();
  // The bytes start at zero because the loop only sets black bits. 300 × 10 pixels are 3000 bits,
  // or 375 bytes.
  out.resize(head + std::size_t((width * height + 7) / 8), 0);
  // One bit stream over all rows, with no fill between them.
  SInt64 bit = 0;
  // The bit counter is not reset between rows: at width 300 the second row starts at bit 300,
  // which is mask 0x08 of byte 37.
  for (SInt64 y = 0; y < height; ++y) {
    const UInt8* row = rows + y * bytesPerRow;
    for (SInt64 x = 0; x < width; ++x, ++bit)
      if (row[x >> 3] & (0x80 >> (x & 7))) out[head + std::size_t(bit >> 3)] |= UInt8(0x80 >> (bit & 7));
  }
  return out;
}

bool writeOTAImage(const CodecWriteArgs& args) {
  if (!args.image || args.width <= 0 || args.height <= 0 || args.width > 0xFFFF || args.height > 0xFFFF) return false;
  MonoRows mono(args.image, args.width, args.height);
  if (!mono.rows) return false;
  const std::vector<UInt8> file = makeOTABytes(mono.rows, mono.bytesPerRow, args.width, args.height);
  if (file.empty()) return false;
  return codecWriteFile(args, FOUR_CHAR_CODE(".OTA"), file.data(), SInt64(file.size()));
}

// ---- LOGO
// -------------------------------------------------------------------------------

bool readLOGOImage(const CodecReadArgs& args, bool probing) {
  if (!args.document || !args.bytes || args.length < 8) return false;
  const UInt8* b = args.bytes;
  const int first = parseHexByteString(b), width = parseHexByteString(b + 2), height = parseHexByteString(b + 4), depth = parseHexByteString(b + 6);
  // An invalid digit pair parses as -1 and is caught here too, so the sizes used below are between
  // 1 and 255.
  if (first != 0 || width <= 0 || height <= 0 || depth <= 0) return false;
  // The rows hold width / 8 bytes as the format counts them; a one-bit file
  // whose width is not a multiple of 8 may also carry its last partial byte (as
  // ours are written).
  SInt64 rowBytes = width / 8;
  // Twice the byte count plus the eight header digits: 16 × 2 at one bit needs 4 × 2 + 8 = 16
  // characters. 21 × 5 gives 34 by this rule but 3 × 5 × 2 + 8 = 38 with rounded-up rows, and the
  // second test accepts that.
  if (args.length != SInt64(width) * height * depth / 8 * 2 + 8) {
    rowBytes = (width + 7) / 8;
    if (depth != 1 || args.length != rowBytes * height * 2 + 8) return false;
  }
  if (probing) {
    const std::string ext = minorExtension(args);
    if (ext != "PICT" && ext != "LOGO") return false;
  }
  ODGWorld* world = startBilevelWorld(args, width, height);
  if (!world) return false;
  // Each row starts at its own place in the text: a deeper file's rows are
  // longer than the bytes read of them.
  const SInt64 stride = (args.length - 8) / 2 / height;
  for (SInt64 y = 0; y < height; ++y) {
    UInt8* row = world->pixels + y * world->rowBytes;
    // Clearing leaves pixels beyond rowBytes white, such as the last four of a 20-pixel row stored
    // as 2 bytes.
    std::memset(row, 0, std::size_t(world->rowBytes));
    const UInt8* p = b + 8 + 2 * y * stride;
    for (SInt64 i = 0; i < rowBytes; ++i, p += 2) {
      const int v = parseHexByteString(p);
      // A pair that is not hexadecimal becomes eight white pixels instead of failing the whole
      // picture.
      row[i] = UInt8(v < 0 ? 0 : v);
    }
  }
  finishMinorWorld(args, "LOGO", FOUR_CHAR_CODE("logo"));
  return true;
}

bool writeLOGOImage(const CodecWriteArgs& args) {
  if (!args.image || args.width <= 0 || args.height <= 0) return false;
  // The header holds the size in one byte each; larger pictures are refused
  // with a reason rather than written with a wrapped size.
  if (args.width > 255 || args.height > 255) {
    if (args.context)
      reportNumberedMessage(*args.context, kLogoReasonMessage, "LOGO pictures are at most 255 × 255 pixels.", "",
                            SInt16(args.alertKind));
    return false;
  }
  // One bit a pixel, as the reader and the format expect (the context's own
  // depth would name a depth no reader takes).
  MonoRows mono(args.image, args.width, args.height);
  if (!mono.rows) return false;
  std::string text = "00";
  appendHexByte(&text, UInt8(args.width));
  appendHexByte(&text, UInt8(args.height));
  appendHexByte(&text, 1);
  // Rows are written with their partial last byte, which the reader recognises by the text length.
  for (SInt64 y = 0; y < args.height; ++y)
    for (SInt64 i = 0; i < mono.bytesPerRow; ++i) appendHexByte(&text, mono.row(y)[i]);
  return codecWriteFile(args, FOUR_CHAR_CODE("logo"), text.data(), SInt64(text.size()));
}

// ---- Atari Portfolio
// --------------------------------------------------------------------

std::size_t unpackPGCBytes(const UInt8* data, std::size_t length, UInt8 out[1920]) {
  std::size_t at = 0, made = 0;
  // Ends at whichever runs out first, the packets or the screen; bytes of out beyond the answered
  // count are left as they were.
  while (at < length && made < std::size_t(kPortfolioBytes)) {
    const UInt8 n = data[at++];
    if (n >= 0x81) {
      if (at >= length) break;
      const UInt8 v = data[at++];
      // The low seven bits are the run length, so 0x83 0xAA gives three bytes of 0xAA. The count
      // is cut to the room left in out.
      const std::size_t count = std::min<std::size_t>(n & 0x7F, std::size_t(kPortfolioBytes) - made);
      std::memset(out + made, v, count);
      made += count;
    } else if (n == 0x80) {
      // 0x80 produces nothing and takes the byte after it along. This may move at past length,
      // which simply ends the loop.
      ++at;
    } else if (n > 0) {
      // A literal is also cut to the data left, so a truncated file still yields the bytes it has.
      // A count of 0 reaches neither copy and is skipped.
      const std::size_t count = std::min({std::size_t(n), length - at, std::size_t(kPortfolioBytes) - made});
      std::memcpy(out + made, data + at, count);
      made += count;
      at += n;
    }
  }
  return made;
}

std::vector<UInt8> packPGCBytes(const UInt8 screen[1920]) {
  std::vector<UInt8> out;
  std::size_t at = 0;
  const std::size_t n = std::size_t(kPortfolioBytes);
  while (at < n) {
    std::size_t run = 1;
    while (at + run < n && run < 127 && screen[at + run] == screen[at]) ++run;
    // Shorter repeats go out as literals. A screen ending in 1 1 2 gives the packets 01 01 and 02
    // 01 02, because a literal stops between equal bytes.
    if (run >= 3) {
      // The run is at most 127, so this byte lies between 0x83 and 0xFF and cannot be mistaken for
      // a literal count.
      out.push_back(UInt8(0x80 + run));
      out.push_back(screen[at]);
      at += run;
      continue;
    }
    // A literal packet: each byte differing from the one before it, up to 127.
    std::size_t count = 1;
    while (at + count < n && count < 127 && screen[at + count] != screen[at + count - 1]) ++count;
    out.push_back(UInt8(count));
    out.insert(out.end(), screen + at, screen + at + count);
    at += count;
  }
  return out;
}

bool readPortfolioImage(const CodecReadArgs& args) {
  if (!args.document || !args.bytes) return false;
  const std::string ext = minorExtension(args);
  // Zeroed so that packets ending early leave the rest of the screen white.
  UInt8 screen[1920] = {};
  if (ext == "PGC") {
    if (args.length < 3 || args.bytes[0] != 'P' || args.bytes[1] != 'G' || args.bytes[2] != 1) return false;
    unpackPGCBytes(args.bytes + 3, std::size_t(args.length - 3), screen);
  } else if (ext == "PGF") {
    // PGF has no signature; the extension and the exact length are its whole test.
    if (args.length != kPortfolioBytes) return false;
    std::memcpy(screen, args.bytes, sizeof screen);
  } else {
    return false;
  }
  ODGWorld* world = startBilevelWorld(args, 240, 64);
  if (!world) return false;
  // Copied row by row, since the world's rows need not be 30 bytes long. The bits need no
  // inverting.
  for (SInt64 y = 0; y < 64; ++y) std::memcpy(world->pixels + y * world->rowBytes, screen + y * 30, 30);
  finishMinorWorld(args, "PGC/PGF", FOUR_CHAR_CODE("PGCF"));
  return true;
}

bool writePGCImage(const CodecWriteArgs& args) {
  if (!args.image) return false;
  note(args, kPGCNote);
  // The screen size is fixed, so args.width and args.height play no part here.
  MonoRows mono(args.image, 240, 64);
  if (!mono.rows) return false;
  UInt8 screen[1920];
  // 64 rows of 30 bytes fill the whole uninitialised array before it is packed.
  for (SInt64 y = 0; y < 64; ++y) std::memcpy(screen + y * 30, mono.row(y), 30);
  std::vector<UInt8> file = {'P', 'G', 1};
  const std::vector<UInt8> packets = packPGCBytes(screen);
  file.insert(file.end(), packets.begin(), packets.end());
  return codecWriteFile(args, FOUR_CHAR_CODE("PGCF"), file.data(), SInt64(file.size()));
}

}  // namespace od
