/*
 * Two uncompressed formats are turned into an ODGWorld row by row, since the rows of the file and
 * of the world can differ in length. Both readers check the header before startMinorWorld creates
 * the picture, ask codecRowCancelled as rows are stored, and call finishMinorWorld after the last
 * row; a cancelled read returns false without it. The Zeig reader accepts short data and fills up
 * with white, while the IBM PIC reader has no signature and relies on the exact length.
 */
#include "Backend/Formats/Minor/Legacy/ZeigIBMPIC.h"

#include <cstring>
#include <string>

#include "Backend/Formats/Minor/MinorSupport.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/ImageRecord/RecordHelpers.h"
#include "Backend/Utils/ODGWorld.h"

namespace od {

namespace {

constexpr char kZeigSignature[] = "Zeig's mir Colorbild";  // 20 bytes
constexpr SInt64 kZeigHeader = 796;

/// The palette entry nearest to white: rows the data does not reach show it.
UInt8 zeigWhitestIndex(const RGBColor* palette, int count) {
  int best = 0;
  long bestSum = -1;
  for (int i = 0; i < count; ++i) {
    const long sum = long(palette[i].red) + palette[i].green + palette[i].blue;
    // The strict comparison keeps the first of several equally bright entries, and starting from
    // -1 lets an all-black palette yield entry 0.
    if (sum > bestSum) bestSum = sum, best = i;
  }
  return UInt8(best);
}

/// Fills a world row with white in its depth's pixel form.
void zeigWhiteRow(UInt8* row, SInt64 width, SInt64 bits, UInt8 whiteIndex) {
  if (bits == 32) {
    for (SInt64 x = 0; x < width; ++x) row[4 * x] = 0, row[4 * x + 1] = row[4 * x + 2] = row[4 * x + 3] = 255;
  } else if (bits == 16) {
    // 0x7FFF, high byte first: all three 5-bit channels full, the top bit clear.
    for (SInt64 x = 0; x < width; ++x) row[2 * x] = 0x7F, row[2 * x + 1] = 0xFF;
  } else if (bits == 8) {
    std::memset(row, whiteIndex, std::size_t(width));
  } else {
    // Two pixels share a byte, so index 15 becomes 0xFF; an odd width of 5 needs 3 bytes.
    std::memset(row, UInt8(whiteIndex << 4 | whiteIndex), std::size_t((width + 1) / 2));
  }
}

}  // namespace

bool readZeigSMirImage(const CodecReadArgs& args) {
  if (!args.document || !args.bytes || args.length < kZeigHeader) return false;
  const UInt8* b = args.bytes;
  if (std::memcmp(b, kZeigSignature, 20) != 0) return false;
  const SInt64 width = minorBE16(b + 20), height = minorBE16(b + 22), depth = b[24];
  if (width < 1 || height < 1 || (depth != 4 && depth != 8 && depth != 16 && depth != 24 && depth != 32)) return false;
  const SInt64 padded = (width + 15) / 16 * 16;
  // Depth 32 is stored in 3 bytes a pixel like depth 24. Width 17 is padded to 32 pixels, which
  // makes 96 bytes a row.
  const SInt64 fileRowBytes = depth >= 24 ? 3 * padded : computePackedRowBytes(depth, padded);
  const SInt64 bits = depth == 24 ? 32 : depth;

  ODGWorld* world = startMinorWorld(args, width, height, bits);
  if (!world) return false;
  RGBColor* palette = args.document->bildPtr()->Palette;
  for (int i = 0; i < 256; ++i) assignRGBColor8(&palette[i], b[28 + 3 * i], b[29 + 3 * i], b[30 + 3 * i]);
  // A 4-bit pixel can address just the first 16 entries, so a whiter one further on must not be
  // chosen.
  const UInt8 white = zeigWhitestIndex(palette, depth == 4 ? 16 : 256);
  // Without the padding of the file row, which could run past the end of a world row.
  const SInt64 copyBytes = computePackedRowBytes(depth, width);
  for (SInt64 y = 0; y < height; ++y) {
    UInt8* row = world->pixels + y * world->rowBytes;
    const SInt64 at = kZeigHeader + y * fileRowBytes;
    // A row the data does not hold whole, and every row below it, stays white.
    if (at > args.length - fileRowBytes) {
      zeigWhiteRow(row, width, bits, white);
      continue;
    }
    if (depth <= 16) {
      std::memcpy(row, b + at, std::size_t(copyBytes));
    } else {
      const UInt8* p = b + at;
      for (SInt64 x = 0; x < width; ++x, p += 3) row[4 * x] = 0, row[4 * x + 1] = p[0], row[4 * x + 2] = p[1], row[4 * x + 3] = p[2];
    }
    if (codecRowCancelled(args, y + 1, height)) return false;
  }
  const std::string name = depth < 10 ? "Z0" + std::to_string(depth) : "Z" + std::to_string(depth);
  finishMinorWorld(args, name, FOUR_CHAR_CODE("Zeig"), depth == 16);
  return true;
}

bool readIBMPICImage(const CodecReadArgs& args) {
  if (!args.document || !args.bytes || args.length <= 256) return false;
  const UInt8* b = args.bytes;
  const SInt64 width = minorBE16(b), height = minorBE16(b + 2);
  // 12 × 11 pixels need 2 × 132 + 4 = 268 bytes. The equality also keeps every row copy below
  // inside the data.
  if (width < 1 || height < 1 || args.length != 2 * width * height + 4) return false;
  ODGWorld* world = startMinorWorld(args, width, height, 16);
  if (!world) return false;
  for (SInt64 y = 0; y < height; ++y) {
    std::memcpy(world->pixels + y * world->rowBytes, b + 4 + y * 2 * width, std::size_t(2 * width));
    if (codecRowCancelled(args, y + 1, height)) return false;
  }
  finishMinorWorld(args, "IBM PIC", FOUR_CHAR_CODE("IPIC"), true);
  return true;
}

}  // namespace od
