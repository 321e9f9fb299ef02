/*
 * Decodes a PM picture in one pass: the magic settles the byte order, the header fields settle the
 * pixel depth, and each row is then written into the world that startMinorWorld supplies. A file
 * that ends early still loads. The row where the data runs out is the last one written, and the
 * load is reported incomplete.
 */
#include "Backend/Formats/Minor/Unix/PMReader.h"

#include <algorithm>
#include <cstring>

#include "Backend/Formats/Minor/MinorSupport.h"
#include "Backend/Formats/Retro/RetroSupport.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/ImageRecord/RecordHelpers.h"
#include "Backend/Utils/Files/PictureBudget.h"
#include "Backend/Utils/ODGWorld.h"

namespace od {

namespace {

constexpr SInt64 kPMHeaderBytes = 28;
constexpr UInt32 kPMMagic = 0x56494557;  // "VIEW"
constexpr UInt32 kPMFormBytes = 0x8001;
constexpr UInt32 kPMFormPacked = 0x8003;

}  // namespace

bool readPMImage(const CodecReadArgs& args) {
  const UInt8* b = args.bytes;
  const SInt64 length = args.length;
  if (!args.document || !b || length < kPMHeaderBytes) return false;
  bool little = false;
  if (minorBE32(b) == kPMMagic)
    little = false;
  else if (minorLE32(b) == kPMMagic)
    little = true;
  else
    return false;
  auto field = [&](int i) { return little ? minorLE32(b + 4 * i) : minorBE32(b + 4 * i); };
  // Height and width widen from unsigned values, so one above 0x7FFFFFFF stays positive and fails
  // the range check below. The plane count is signed, so a set top bit makes it negative and the
  // picture grey unless its form is packed.
  const SInt64 planes = SInt32(field(1)), height = field(2), width = field(3);
  const UInt32 form = field(5);
  if (width <= 0 || height <= 0 || width > 0x7FFFFFFF || height > 0x7FFFFFFF) return false;
  const bool colour = form == kPMFormPacked || planes >= 2;
  const SInt64 depth = colour ? 32 : 8;

  ODGWorld* world = startMinorWorld(args, width, height, depth);
  if (!world) return false;
  fillGrayPalette(args.document->bildPtr()->Palette, 8, false);
  const UInt8* data = b + kPMHeaderBytes;
  const SInt64 have = length - kPMHeaderBytes;
  const SInt64 plane = width * height;
  bool whole = true;
  // Bytes beyond the data read as 0, and the picture is reported incomplete.
  auto at = [&](SInt64 i) -> UInt8 {
    if (i < have) return data[i];
    whole = false;
    return 0;
  };
  for (SInt64 y = 0; y < height; ++y) {
    UInt8* row = world->pixels + y * world->rowBytes;
    if (form == kPMFormBytes && planes >= 2) {
      for (SInt64 x = 0; x < width; ++x) {
        const SInt64 i = y * width + x;
        UInt8* o = row + 4 * x;
        // Planes follow one another: in a 2 × 2 picture, pixel 2 takes bytes 2, 6 and 10.
        o[0] = 0, o[1] = at(i), o[2] = at(plane + i), o[3] = at(2 * plane + i);
      }
    } else if (form == kPMFormPacked) {
      for (SInt64 x = 0; x < width; ++x) {
        const SInt64 i = 4 * (y * width + x);
        UInt8* o = row + 4 * x;
        o[0] = 0;
        // Little-endian files hold each pixel reversed: 0, 10, 20, 30 gives red 30, green 20, blue
        // 10. The unused fourth byte is never read, so its absence doesn't count as missing data.
        o[1] = at(i + (little ? 3 : 0));
        o[2] = at(i + (little ? 2 : 1));
        o[3] = at(i + (little ? 1 : 2));
      }
    } else {
      // Grey bytes, or other forms copied as they stand.
      const SInt64 n = width * (depth / 8), start = y * n;
      // With 20-byte rows and 50 bytes of data, the third row copies 10 and zeroes 10.
      const SInt64 copy = std::clamp<SInt64>(have - start, 0, n);
      std::memcpy(row, data + std::min(start, have), std::size_t(copy));
      if (copy < n) {
        std::memset(row + copy, 0, std::size_t(n - copy));
        whole = false;
      }
    }
    if (!whole) break;
  }
  finishMinorWorld(args, "PM", FOUR_CHAR_CODE("PMpm"));
  if (!whole) reportIncompleteImageData(args.fileName);
  return true;
}

}  // namespace od
