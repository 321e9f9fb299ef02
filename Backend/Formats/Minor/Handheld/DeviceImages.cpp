/*
 * Turns two kinds of handheld picture into 32-bit worlds and packs a fitted canvas back into the
 * splash layout. Both readers take the same path: they refuse foreign or short data first, ask
 * startMinorWorld for the destination, fill its rows and let finishMinorWorldWithAlpha label the
 * result. A world pixel is four bytes: alpha or 0, then red, green and blue. World and canvas rows
 * are stepped by their own row length, which need not equal four times the width.
 */
#include "Backend/Formats/Minor/Handheld/DeviceImages.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "Backend/Formats/Codec/MonochromeRows.h"
#include "Backend/Formats/Minor/MinorSupport.h"
#include "Backend/Formats/Raster/DIB16Rows.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Utils/ODGWorld.h"
#include "Platform/Quartz/CoreGraphics.h"

namespace od {

namespace {

constexpr SInt64 kIPodHeaderBytes = 16;
// Palette images keep 256 four-byte entries behind the header, so their indices begin at byte
// 1040.
constexpr SInt64 kIPodPaletteEnd = 16 + 256 * 4;
constexpr SInt64 kIPodMaxSide = 4095;
// Counts the signature's characters without the terminator of the C string.
constexpr SInt64 kHTCSignatureBytes = 28;

enum class IPodKind { rgb565, mask, palette };

}  // namespace

bool readIPodImage(const CodecReadArgs& args) {
  const UInt8* b = args.bytes;
  if (!args.document || !b || args.length < kIPodHeaderBytes) return false;
  const SInt64 width = minorLE32(b), height = minorLE32(b + 4);
  const UInt32 kind = minorLE32(b + 8);
  const bool tagged = std::memcmp(b + 12, "565L", 4) == 0;
  // Sides beyond the devices' screens are not theirs, for every kind.
  if (width < 1 || height < 1 || width > kIPodMaxSide || height > kIPodMaxSide) return false;
  // With both sides capped at 4095 the product stays below 17 million, so the length sums below
  // cannot overflow.
  const SInt64 pixels = width * height;
  IPodKind what;
  // The tag outranks the kind: a tagged file of kind 2048 is read as RGB565, and when too short it
  // is refused, not tried as a mask. A 7 × 5 picture needs 70 + 16 = 86 bytes.
  if (tagged || kind == 640 || kind == 4097) {
    if (args.length < pixels * 2 + kIPodHeaderBytes) return false;
    what = IPodKind::rgb565;
  } else if (kind == 2048 && args.length >= pixels + kIPodHeaderBytes) {
    what = IPodKind::mask;
  } else if (kind == 2057 && args.length >= pixels + kIPodPaletteEnd) {
    what = IPodKind::palette;
  } else {
    return false;
  }
  // The length checks above cover every byte the mask and palette loops read, so those loops test
  // nothing themselves.
  ODGWorld* world = startMinorWorld(args, width, height, 32);
  if (!world) return false;
  switch (what) {
    case IPodKind::rgb565:
      decodeDIB16Rows(b, args.length, kIPodHeaderBytes, 2 * width, true, DIB16Layout::rgb565, world->pixels, width,
                      height, world->rowBytes);
      break;
    case IPodKind::mask:
      for (SInt64 y = 0; y < height; ++y) {
        const UInt8* in = b + kIPodHeaderBytes + y * width;  // rows bottom-up
        // Stored row 0 is the bottom one: at height 5 it lands in world row 4.
        UInt8* out = world->pixels + (height - 1 - y) * world->rowBytes;
        for (SInt64 x = 0; x < width; ++x) out[4 * x] = 0, out[4 * x + 1] = out[4 * x + 2] = out[4 * x + 3] = in[x];
      }
      break;
    case IPodKind::palette:
      for (SInt64 y = 0; y < height; ++y) {
        const UInt8* in = b + kIPodPaletteEnd + y * width;
        UInt8* out = world->pixels + (height - 1 - y) * world->rowBytes;
        for (SInt64 x = 0; x < width; ++x) {
          // An index byte reaches at most 255, whose entry ends at byte 1039, still inside the
          // palette.
          const UInt8* entry = b + kIPodHeaderBytes + 4 * in[x];  // red, green, blue, alpha
          out[4 * x] = entry[3], out[4 * x + 1] = entry[0], out[4 * x + 2] = entry[1], out[4 * x + 3] = entry[2];
        }
      }
      break;
  }
  const char* name = tagged                      ? "lcd5"
                     : what == IPodKind::rgb565 ? "iPod RGB565"
                     : what == IPodKind::mask   ? "iPod Alpha Mask"
                                                : "iPod Palette Image";
  // The last argument is true for palette images alone, the one kind whose first pixel byte
  // carries alpha.
  finishMinorWorldWithAlpha(args, name, tagged ? FOUR_CHAR_CODE("lcd5") : FOUR_CHAR_CODE("iPod"),
                            what == IPodKind::palette);
  return true;
}

bool readHTCSplash(const CodecReadArgs& args) {
  const UInt8* b = args.bytes;
  if (!args.document || !b) return false;
  // The exact length is tested first, which keeps the comparison inside the data. The four bytes
  // after the text are not compared.
  const bool signed_ = args.length == kHTCSplashPixelBytes + 32 &&
                       std::memcmp(b + kHTCSplashPixelBytes, kHTCSplashSignature, kHTCSignatureBytes) == 0;
  const bool named = args.length == kHTCSplashPixelBytes && minorExtension(args) == "RGB565";
  if (!signed_ && !named) return false;
  ODGWorld* world = startMinorWorld(args, kHTCSplashWidth, kHTCSplashHeight, 32);
  if (!world) return false;
  // The length given is that of the pixels, not of the file, so a signature is never taken for
  // picture data.
  decodeDIB16Rows(b, kHTCSplashPixelBytes, 0, 2 * kHTCSplashWidth, true, DIB16Layout::rgb565, world->pixels,
                  kHTCSplashWidth, kHTCSplashHeight, world->rowBytes);
  finishMinorWorldWithAlpha(args, "HTC Splashscreen", FOUR_CHAR_CODE("htcs"), false);
  return true;
}

bool writeHTCSplash(const CodecWriteArgs& args) {
  if (!args.image) return false;
  CGPtr<CGContext> canvas(createFittedWhiteCanvas(args.image, kHTCSplashWidth, kHTCSplashHeight));
  if (!canvas) return false;
  const auto* pixels = static_cast<const UInt8*>(CGBitmapContextGetData(canvas.get()));
  const SInt64 rowBytes = SInt64(CGBitmapContextGetBytesPerRow(canvas.get()));
  if (!pixels) return false;
  std::vector<UInt8> file(std::size_t(kHTCSplashPixelBytes + 32), 0);
  for (SInt64 y = 0; y < kHTCSplashHeight; ++y) {
    const UInt8* in = pixels + y * rowBytes;  // 0, red, green, blue
    UInt8* out = file.data() + y * kHTCSplashWidth * 2;
    for (SInt64 x = 0; x < kHTCSplashWidth; ++x) {
      const UInt8 r = in[4 * x + 1], g = in[4 * x + 2], bl = in[4 * x + 3];
      // Low byte first: the low three green bits sit above the five blue ones, and the cast drops
      // the upper green bits that the next line stores. Pure red gives 0x00, 0xF8, the word
      // 0xF800.
      out[2 * x] = UInt8(((g >> 2) << 5) | (bl >> 3));
      out[2 * x + 1] = UInt8((r & 0xF8) | (g >> 5));
    }
  }
  std::memcpy(file.data() + kHTCSplashPixelBytes, kHTCSplashSignature, kHTCSignatureBytes);
  return codecWriteFile(args, FOUR_CHAR_CODE("htcs"), file.data(), SInt64(file.size()));
}

}  // namespace od
