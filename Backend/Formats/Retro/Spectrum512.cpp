/*
 * Decodes a compressed screen into 16-bit pixels. readSpectrum512Image checks the 12-byte header,
 * unpacks the bitmap and then 597 palettes into zero-filled buffers, and hands both to
 * renderSpectrum512, which picks a colour for each pixel. Data that ends early is reported but
 * still drawn, with zeros where nothing was read.
 */
#include "Backend/Formats/Retro/Spectrum512.h"

#include <cstring>

#include "Backend/Formats/Retro/RetroSupport.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/ImageRecord/RecordHelpers.h"
#include "Backend/Utils/Files/PictureBudget.h"
#include "Backend/Utils/ODGWorld.h"

namespace od {

namespace {
constexpr SInt64 kBitmapBytes = 31840, kPlaneBytes = 7960, kLines = 199, kMaxFile = 50014;
}

bool renderSpectrum512(const CodecReadArgs& args, const UInt8* bitmap, const UInt16* palettes) {
  if (!codecCreateWorld(args, 320, kLines, 16)) return false;
  T_BildRecS* rec = args.document->bildPtr();
  setImageDimensions(args.document, 320, kLines);
  rec->BitsProPixel = 16;
  ODGWorld* w = rec->BildODGWorldPtr;
  // j is a byte offset within one plane. The four planes lie one after another, so the same offset
  // in each gives the four index bits of eight neighbouring pixels, highest bit leftmost.
  for (SInt64 j = 0; j < kPlaneBytes; ++j) {
    const SInt64 y = j / 40;
    UInt8* row = w->pixels + y * w->rowBytes;
    const UInt16* line = palettes + 48 * y;
    for (int bit = 7; bit >= 0; --bit) {
      SInt64 c = 0;
      for (int p = 0; p < 4; ++p)
        if (bitmap[p * kPlaneBytes + j] & (1 << bit)) c |= 1 << p;
      const SInt64 x = 8 * (j % 40) + (7 - bit);
      // The column where a pixel leaves the line's first palette depends on its index. Index 3
      // gives x1 = 25: columns 0 to 24 use palette 0, 25 to 184 palette 1, the rest palette 2.
      // Index 4 gives 41.
      const SInt64 x1 = (c & 1) ? 10 * c - 5 : 10 * c + 1;
      const SInt64 palette = x < x1 ? 0 : x < x1 + 160 ? 1 : 2;
      const UInt16 v = line[16 * palette + c];
      row[2 * x] = UInt8(v >> 8), row[2 * x + 1] = UInt8(v);
    }
  }
  retroCommitWorld(args.document);
  return true;
}

bool readSpectrum512Image(const CodecReadArgs& args) {
  if (!args.document || !args.bytes || args.length < 12 || args.length > kMaxFile) return false;
  const UInt8* b = args.bytes;
  const SInt64 bitmapLength = retroBE32(b + 4), paletteLength = retroBE32(b + 8);
  if (retroBE16(b) != 0x5350 || bitmapLength < 1 || bitmapLength > 32092 || paletteLength < 1 ||
      paletteLength > 17910)
    return false;
  std::vector<UInt8> bitmap(kBitmapBytes, 0);
  std::vector<UInt16> palettes(static_cast<std::size_t>(kLines * 48), 0);
  startLoadTiming(args.document);
  SInt64 at = 12, n = 0;
  const SInt64 bitmapEnd = std::min<SInt64>(args.length, 12 + bitmapLength);
  while (n < kBitmapBytes && at < bitmapEnd) {
    const UInt8 c = b[at++];
    if (c < 128) {
      // A control byte c below 128 copies c + 1 bytes. Literals beyond a full bitmap are dropped,
      // not stored.
      for (SInt64 i = 0; i <= c && at < bitmapEnd; ++i, ++at)
        if (n < kBitmapBytes) bitmap[std::size_t(n++)] = b[at];
    } else {
      if (at >= bitmapEnd) break;
      const UInt8 v = b[at++];
      // Here c repeats one byte 258 - c times: 255 gives 3 copies, 128 gives 130.
      for (SInt64 i = 0; i < 258 - c && n < kBitmapBytes; ++i) bitmap[std::size_t(n++)] = v;
    }
  }
  // Each palette is a mask word and a colour word for each set bit 0 to 14; 3-bit
  // channels become the 5-bit levels.
  static const UInt16 kLevels[8] = {0, 4, 9, 13, 18, 22, 27, 31};
  // Palettes start where the header says the bitmap ends, wherever unpacking stopped.
  at = 12 + bitmapLength;
  const bool wholeBitmap = n == kBitmapBytes;
  bool whole = true;
  for (SInt64 p = 0; p < kLines * 3 && whole; ++p) {
    if (at + 2 > args.length) { whole = false; break; }
    const UInt32 mask = retroBE16(b + at);
    at += 2;
    for (int k = 0; k < 15; ++k) {
      if (!(mask & (1u << k))) continue;
      // This break leaves only the inner loop; the cleared flag ends the outer one.
      if (at + 2 > args.length) { whole = false; break; }
      const UInt32 word = retroBE16(b + at);
      at += 2;
      palettes[std::size_t(16 * p + k)] =
          UInt16(kLevels[(word >> 8) & 7] << 10 | kLevels[(word >> 4) & 7] << 5 | kLevels[word & 7]);
    }
  }
  if (!whole || !wholeBitmap) reportIncompleteImageData(args.fileName);
  const bool made = renderSpectrum512(args, bitmap.data(), palettes.data());
  stopLoadTiming(args.document);
  if (made) codecSetFormat(args.document, "Spectrum 512", FOUR_CHAR_CODE("Spec"));
  return made;
}

}  // namespace od
