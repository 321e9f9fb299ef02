/*
 * Turns little-endian 16-bit bitmap pixels into 32-bit rows, clearing whatever the data does not
 * cover. decode16BitDIBRows works out the stride and asks dib16LayoutFor for the layout, then
 * hands both to decodeDIB16Rows, which places each row and expands it. The layout is a template
 * argument of the row loop, so it is chosen once per row, not per pixel.
 */
#include "Backend/Formats/Raster/DIB16Rows.h"

#include <algorithm>
#include <cstring>

#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Shared/Preferences/ODUserDefaultsBridge.h"

namespace od {

namespace {

// Repeating the top bits makes the range reach both ends: 31 becomes 248 | 7 = 255, and 16 becomes
// 128 | 4 = 132.
inline UInt8 dib16Widen5(UInt32 c) { return UInt8((c & 31) << 3 | (c & 31) >> 2); }
inline UInt8 dib16Widen6(UInt32 c) { return UInt8((c & 63) << 2 | (c & 63) >> 4); }

template <DIB16Layout Layout>
void expandDIB16Row(const UInt8* in, SInt64 count, UInt8* out) {
  // The widening masks its input, so bit 15 of a 5-5-5 word has no effect.
  constexpr int kRedShift = Layout == DIB16Layout::rgb555 ? 10 : 11;
  for (SInt64 x = 0; x < count; ++x) {
    const UInt32 v = UInt32(in[2 * x]) | UInt32(in[2 * x + 1]) << 8;
    UInt8* o = out + 4 * x;
    o[0] = 0;
    o[1] = dib16Widen5(v >> kRedShift);
    // 5-6-5's green has six bits: all of them, widened as the others, by repeating its top.
    o[2] = Layout == DIB16Layout::rgb555 ? dib16Widen5(v >> 5) : dib16Widen6(v >> 5);
    o[3] = dib16Widen5(v);
  }
}

}  // namespace

void expandDIB16Pixel(UInt32 v, DIB16Layout layout, UInt8* out) {
  const UInt8 in[2] = {UInt8(v), UInt8(v >> 8)};
  if (layout == DIB16Layout::rgb555)
    expandDIB16Row<DIB16Layout::rgb555>(in, 1, out);
  else
    expandDIB16Row<DIB16Layout::rgb565>(in, 1, out);
}

void decodeDIB16Rows(const UInt8* data, SInt64 length, SInt64 firstRow, SInt64 sourceStride, bool topDown,
                     DIB16Layout layout, UInt8* destination, SInt64 width, SInt64 height, SInt64 destinationRowBytes) {
  if (!destination || width <= 0 || height <= 0) return;
  for (SInt64 r = 0; r < height; ++r) {
    // With height 3 and topDown false, stored row 0 lands in destination row 2.
    UInt8* out = destination + (topDown ? r : height - 1 - r) * destinationRowBytes;
    const SInt64 start = firstRow + r * sourceStride;
    // The pixels of the row the data holds; the rest are 0.
    const SInt64 whole = !data || start < 0 || start >= length ? 0 : std::min(width, (length - start) / 2);
    // An odd trailing byte makes no pixel: with 5 bytes left and width 4, two pixels are expanded
    // and the other two cleared below.
    if (whole > 0) {
      if (layout == DIB16Layout::rgb555)
        expandDIB16Row<DIB16Layout::rgb555>(data + start, whole, out);
      else
        expandDIB16Row<DIB16Layout::rgb565>(data + start, whole, out);
    }
    if (whole < width) std::memset(out + 4 * whole, 0, std::size_t(4 * (width - whole)));
  }
}

DIB16Layout dib16LayoutFor(ODBContextManager* context, SInt64 bitCount, SInt64 compression) {
  // Without a context or its defaults the preference counts as 0, which leaves the choice to the
  // header.
  const std::int64_t preference =
      context && context->userDefaults() ? context->userDefaults()->integerForKey("BMP1516BitImport") : 0;
  if (preference == 1) return DIB16Layout::rgb555;
  if (preference == 2) return DIB16Layout::rgb565;
  return bitCount == 16 && compression == 3 ? DIB16Layout::rgb565 : DIB16Layout::rgb555;
}

void decode16BitDIBRows(ODBContextManager* context, const UInt8* bytes, SInt64 length, UInt8* destination,
                        SInt64 width, SInt64 height, SInt64 dataOffset, SInt64 destinationRowBytes, SInt64 bitCount,
                        SInt64 compression) {
  // Rows of a bitmap are padded to 4 bytes.
  const SInt64 stride = (width * 2 + 3) / 4 * 4;
  // Width 3 has 6 bytes of pixels and a stride of (6 + 3) / 4 * 4 = 8.
  decodeDIB16Rows(bytes, length, dataOffset, stride, false, dib16LayoutFor(context, bitCount, compression),
                  destination, width, height, destinationRowBytes);
}

}  // namespace od
