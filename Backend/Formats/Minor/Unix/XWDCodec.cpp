#include "Backend/Formats/Minor/Unix/XWDCodec.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>
#include <vector>

#include "Backend/Formats/Minor/MinorSupport.h"
#include "Backend/Formats/Minor/Softimage.h"
#include "Backend/Utils/StringLists/MessageReporting.h"
#include "Backend/Formats/Retro/RetroSupport.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/ImageRecord/RecordHelpers.h"
#include "Backend/Utils/Files/PictureBudget.h"
#include "Backend/Utils/ODGWorld.h"

namespace od {

namespace {

constexpr SInt64 kXWDHeaderBytes = 100;
constexpr SInt64 kXWDMapEntryBytes = 12;

enum Field : int {
  kHeaderSize, kVersion, kFormat, kDepth, kWidth, kHeight, kXOffset, kByteOrder, kBitmapUnit, kBitOrder, kPad,
  kBitsPerPixel, kBytesPerLine, kVisualClass, kRedMask, kGreenMask, kBlueMask, kBitsPerRGB, kMapEntries, kColors,
  kWindowWidth, kWindowHeight, kWindowX, kWindowY, kBorder, kFieldCount
};

/// A component of `bits` bits as a byte, its top bits repeated below it (5 bits: c × 8 +
/// c / 4); wider components keep their top eight.
UInt8 widen(UInt32 c, int bits) {
  if (bits <= 0) return 0;
  if (bits >= 8) return UInt8(c >> (bits - 8));
  UInt32 r = 0;
  for (int filled = 0; filled < 8; filled += bits) {
    const int s = 8 - filled - bits;
    r |= s >= 0 ? c << s : c >> -s;
  }
  return UInt8(r);
}

/// Where a mask's bits start and how many there are.
struct MaskShape {
  int shift = 0, bits = 0;
  explicit MaskShape(UInt32 mask) {
    if (!mask) return;
    shift = std::countr_zero(mask);
    bits = std::countr_one(mask >> shift);
  }
  UInt8 of(UInt32 pixel, UInt32 mask) const { return widen((pixel & mask) >> shift, bits); }
};


}  // namespace

bool readXWDImage(const CodecReadArgs& args) {
  const UInt8* b = args.bytes;
  const SInt64 length = args.length;
  // The header's fields, at least: a small picture is a small file (1 x 1 pixel takes
  // 105 bytes), and the fields below decide whether it is one.
  if (!args.document || !b || length < kXWDHeaderBytes) return false;
  UInt32 h[kFieldCount];
  for (int i = 0; i < kFieldCount; ++i) h[i] = minorBE32(b + 4 * i);
  const SInt64 width = h[kWidth], height = h[kHeight], bpp = h[kBitsPerPixel];
  if (h[kVersion] != 7 || h[kVisualClass] > 5 || width <= 0 || height <= 0 || width > 0x7FFFFFFF ||
      height > 0x7FFFFFFF || (h[kBitmapUnit] != 8 && h[kBitmapUnit] != 16 && h[kBitmapUnit] != 32) || h[kDepth] > 32 ||
      h[kBitsPerRGB] >= 25)
    return false;
  // A scanline pads to 8, 16, 32 or 64 bits: another pad is no header X writes.
  if (h[kPad] != 8 && h[kPad] != 16 && h[kPad] != 32 && h[kPad] != 64) return false;
  // Pixels of a size this reader does not lay out are not shown as a black picture.
  if (bpp != 1 && bpp != 2 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) return false;
  // XY-pixmap files hold one bit plane after another, which this reader does not put
  // together: refused with a word rather than shown as a black picture (an XY bitmap of
  // one plane is laid out as a Z pixmap of one bit).
  if (h[kFormat] == 1 && h[kDepth] > 1) {
    if (args.context)
      reportMessageByMode(*args.context,
                          "The XWD file \"" + args.fileName +
                              "\" holds its pixels in bit planes (XY pixmap), which Ordalith does not read.",
                          SInt16(args.alertKind));
    return false;
  }
  const SInt64 rowData = (width * bpp + 7) / 8;
  const SInt64 bytesPerLine = h[kBytesPerLine];
  if (bytesPerLine < rowData || SInt64(h[kHeaderSize]) < kXWDHeaderBytes || SInt64(h[kHeaderSize]) > length) return false;
  // The byte and bit orders are LSBFirst (0) or MSBFirst (1), the formats XY bitmap, XY
  // pixmap or Z pixmap (0 to 2), and a row's first pixel lies xoffset pixels into its
  // line, which holds the row after it: other values are no header X writes.
  if (h[kByteOrder] > 1 || h[kBitOrder] > 1 || h[kFormat] > 2 ||
      SInt64(h[kXOffset]) > (bytesPerLine * 8 - width * bpp) / bpp)
    return false;
  const bool indexed = bpp <= 8;
  const SInt64 depth = indexed ? bpp : 32;
  // The rows the data holds.
  const SInt64 rows = (length - SInt64(h[kHeaderSize])) / bytesPerLine + 1;
  if (!minorDataCanFill(args, width, height, depth, rows > 0x7FFFFFFF / width ? 0x7FFFFFFF : rows * width))
    return false;
  ODGWorld* world = startMinorWorld(args, width, height, depth);
  if (!world) return false;

  // The colour map: entries the data holds, at most the number of colours.
  bool whole = true;
  SInt64 at = h[kHeaderSize];
  SInt64 colours = h[kColors];
  if (colours > (length - at) / kXWDMapEntryBytes) {
    colours = (length - at) / kXWDMapEntryBytes;
    whole = false;
  }
  RGBColor* palette = args.document->bildPtr()->Palette;
  if (indexed) {
    if (colours > 0) {
      RGBColor side[256]{};
      for (int i = 0; i < 256; ++i) palette[i] = RGBColor{};
      bool anyFlag = false;
      for (SInt64 i = 0; i < colours; ++i) {
        const UInt8* e = b + at + i * kXWDMapEntryBytes;
        const UInt32 pixel = minorBE32(e);
        if (pixel > 255) continue;
        const UInt16 r = UInt16(minorBE16(e + 4)), g = UInt16(minorBE16(e + 6)), bl = UInt16(minorBE16(e + 8));
        const UInt8 flags = e[10];
        side[pixel] = RGBColor{r, g, bl};
        anyFlag = anyFlag || (flags & 7);
        if (flags & 1) palette[pixel].red = r;
        if (flags & 2) palette[pixel].green = g;
        if (flags & 4) palette[pixel].blue = bl;
      }
      if (!anyFlag) std::copy(side, side + 256, palette);
    } else {
      fillGrayPalette(palette, SInt32(bpp), false);
    }
  }
  at += colours * kXWDMapEntryBytes;

  const bool msbFirst = h[kByteOrder] != 0, reverseBits = h[kBitOrder] == 0 && bpp < 8;
  // Masks that select nothing are taken as the common layouts.
  UInt32 masks[3] = {h[kRedMask], h[kGreenMask], h[kBlueMask]};
  if (!indexed && !(masks[0] && masks[1] && masks[2])) {
    if (bpp == 16) masks[0] = 0x7C00, masks[1] = 0x03E0, masks[2] = 0x001F;
    else masks[0] = 0xFF0000, masks[1] = 0xFF00, masks[2] = 0xFF;
  }
  const MaskShape shapes[3] = {MaskShape(masks[0]), MaskShape(masks[1]), MaskShape(masks[2])};
  const SInt64 pixelBytes = bpp / 8;
  for (SInt64 y = 0; y < height; ++y) {
    const SInt64 start = at + y * bytesPerLine;
    if (start + rowData > length) {
      // The rows beyond the data stay black; the load says the file was cut.
      whole = false;
      break;
    }
    const UInt8* src = b + start;
    UInt8* dest = world->pixels + y * world->rowBytes;
    if (indexed) {
      std::memcpy(dest, src, std::size_t(rowData));
      if (reverseBits) {
        // Pixels were stored from the low bits of each byte up.
        for (SInt64 i = 0; i < rowData; ++i) {
          UInt8 v = dest[i], r = 0;
          for (SInt64 k = 0; k < 8; k += bpp) r = UInt8(r | (((v >> k) & ((1 << bpp) - 1)) << (8 - bpp - k)));
          dest[i] = r;
        }
      }
    } else {
      for (SInt64 x = 0; x < width; ++x) {
        const UInt8* p = src + x * pixelBytes;
        UInt32 pixel = 0;
        for (SInt64 k = 0; k < pixelBytes; ++k)
          pixel |= UInt32(p[k]) << (8 * (msbFirst ? pixelBytes - 1 - k : k));
        UInt8* o = dest + 4 * x;
        o[0] = 0;
        for (int c = 0; c < 3; ++c) o[1 + c] = shapes[c].of(pixel, masks[c]);
      }
    }
    if (codecRowCancelled(args, y + 1, height)) return false;
  }
  finishMinorWorld(args, "XWD", FOUR_CHAR_CODE("XWDd"));
  if (!whole) reportIncompleteImageData(args.fileName);
  return true;
}

bool writeXWDImage(const CodecWriteArgs& args) {
  RetroSource s;
  if (!retroOpenSource(args, &s) || args.width > 0x7FFFFFFF || args.height > 0x7FFFFFFF) return false;
  const SInt64 width = args.width, height = args.height;
  // Palette and grey pictures go out as 8-bit indices with their colour map, the others
  // as 32-bit pixels (unused byte, red, green, blue).
  const bool indexed = !s.indices.empty() || s.bits <= 8;
  const SInt64 bpp = indexed ? 8 : 32;
  const SInt64 bytesPerLine = indexed ? width : 4 * width;
  const SInt64 colours = indexed ? 256 : 0;
  std::string name = args.targetName.empty() ? args.fileName : args.targetName;
  if (name.size() > 255) name.resize(255);
  SInt64 dataBytes = 0;
  if (__builtin_mul_overflow(bytesPerLine, height, &dataBytes)) return false;

  std::vector<UInt8> file;
  file.reserve(std::size_t(kXWDHeaderBytes + SInt64(name.size()) + 1 + colours * kXWDMapEntryBytes + dataBytes));
  const UInt32 header[kFieldCount] = {
      UInt32(kXWDHeaderBytes + SInt64(name.size()) + 1), 7, 2, UInt32(indexed ? 8 : 24), UInt32(width), UInt32(height), 0,
      1, UInt32(indexed ? 8 : 32), 1, UInt32(indexed ? 8 : 32), UInt32(bpp), UInt32(bytesPerLine), UInt32(indexed ? 3 : 4),
      indexed ? 0u : 0xFF0000u, indexed ? 0u : 0xFF00u, indexed ? 0u : 0xFFu, 8, UInt32(colours), UInt32(colours),
      UInt32(width), UInt32(height), 0, 0, 10};
  for (const UInt32 v : header) putBE32(file, v);
  file.insert(file.end(), name.begin(), name.end());
  file.push_back(0);
  // Each entry says which components it sets: readers that store the map by its flags
  // (the X server's own) would set nothing from entries whose flags are 0.
  for (SInt64 i = 0; i < colours; ++i) {
    const RGBColor c = i < (SInt64(1) << std::clamp<SInt64>(s.bits, 1, 8)) ? s.palette[i] : RGBColor{};
    putBE32(file, UInt32(i));
    putBE16(file, c.red), putBE16(file, c.green), putBE16(file, c.blue);
    file.insert(file.end(), {7, 0});
  }
  std::vector<UInt8> expanded(indexed ? 0 : static_cast<std::size_t>(4 * width));
  for (SInt64 y = 0; y < height; ++y) {
    if (indexed) {
      const UInt8* row = s.pixels + y * s.rowBytes;
      for (SInt64 x = 0; x < width; ++x) file.push_back(s.index(row, x));
    } else {
      expandRowToRGB32(s, y, expanded.data());
      file.insert(file.end(), expanded.begin(), expanded.end());
    }
    if (retroWriteCancelled(args, y, height)) return false;
  }
  return codecWriteFile(args, FOUR_CHAR_CODE("XWDd"), file.data(), SInt64(file.size()));
}

}  // namespace od
