/*
 * Turns a frame of two interlaced fields into a 32-bit RGB picture. The header's sizes are checked
 * against the data before a world is made, the rows are cleared, and the pixel pairs that the data
 * holds then go through the colour conversion into their woven rows. The picture is committed once
 * the last row is done.
 */
#include "Backend/Formats/Scientific/P422Reader.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/ImageRecord/RecordHelpers.h"
#include "Backend/Utils/Files/PictureBudget.h"
#include "Backend/Utils/ODGWorld.h"

namespace od {

namespace {
constexpr SInt64 kP422Samples = 52;
UInt32 p422Word(const UInt8* p) { return UInt32(p[0]) << 24 | UInt32(p[1]) << 16 | UInt32(p[2]) << 8 | p[3]; }
}  // namespace

void p422PixelToRGB(int y, int crOffset, int cbOffset, UInt8* rgb) {
  // Green from the unclamped red and blue.
  const double r = y + std::lround(1.402 * crOffset);
  const double b = y + std::lround(1.772 * cbOffset);
  // Y 235 with a Cr offset of 112 has red 392, which gives green 155; the clamped 255 would give
  // 225.
  const double g = std::lround((y - 0.299 * r - 0.114 * b) / 0.587);
  rgb[0] = UInt8(std::clamp(r, 0.0, 255.0));
  rgb[1] = UInt8(std::clamp(g, 0.0, 255.0));
  rgb[2] = UInt8(std::clamp(b, 0.0, 255.0));
}

bool readP422Image(const CodecReadArgs& args) {
  if (!args.document || !args.bytes || args.length < 12 || std::memcmp(args.bytes, "P422", 4) != 0) return false;
  const SInt64 width = p422Word(args.bytes + 4), fieldHeight = p422Word(args.bytes + 8);
  // Both sizes can reach 4,294,967,295, so their product may overflow 64 bits and is checked. Two
  // by one pixels need 17 bytes here: (17 − 9) / 4 = 2, while 16 bytes give 1.
  SInt64 pixels = 0;
  if (width < 1 || fieldHeight < 1 || __builtin_mul_overflow(width, fieldHeight, &pixels) ||
      pixels > (args.length - 9) / 4)
    return false;
  const SInt64 height = 2 * fieldHeight;
  if (!codecCreateWorld(args, width, height, 32)) {
    codecSetFormat(args.document, "TBCPlus", FOUR_CHAR_CODE(".TBC"));
    return false;
  }
  T_BildRecS* rec = args.document->bildPtr();
  setImageDimensions(args.document, width, height);
  rec->BitsProPixel = 32;
  startLoadTiming(args.document);
  ODGWorld* world = rec->BildODGWorldPtr;
  for (SInt64 y = 0; y < height; ++y) std::memset(world->pixels + y * world->rowBytes, 0, std::size_t(world->rowBytes));
  const UInt8* samples = args.bytes + kP422Samples;
  const SInt64 available = args.length - kP422Samples;
  // With a field height of 5, f = 0 to 4 go to rows 1, 3, 5, 7, 9 and f = 5 to 9 to rows 0, 2, 4,
  // 6, 8.
  for (SInt64 f = 0; f < height; ++f) {
    // The first field becomes the odd rows, the second the even ones.
    const SInt64 imageRow = f < fieldHeight ? 2 * f + 1 : 2 * (f - fieldHeight);
    UInt8* row = world->pixels + imageRow * world->rowBytes;
    const SInt64 rowStart = f * width * 2;
    // Pixel pairs that lie wholly within the data (a short file leaves the rest black).
    for (SInt64 x = 0; x + 1 < width + 1; x += 2) {
      const SInt64 at = rowStart + 2 * x;
      if (at + 4 > available) break;
      const UInt8* g = samples + at;
      const int cr = g[1] - 128, cb = g[3] - 128;
      // Byte 0 of each 32-bit pixel stays 0 from the clearing; red, green and blue follow it.
      p422PixelToRGB(g[0], cr, cb, row + 4 * x + 1);
      // An odd width ends on a pair whose second pixel lies outside the row.
      if (x + 1 < width) p422PixelToRGB(g[2], cr, cb, row + 4 * (x + 1) + 1);
    }
    if (codecRowCancelled(args, f + 1, height)) return false;
  }
  commitODGWorldToCurrentLayer(args.document, false, false);
  codecSetFormat(args.document, "TBCPlus", FOUR_CHAR_CODE(".TBC"));
  stopLoadTiming(args.document);
  return true;
}

}  // namespace od
