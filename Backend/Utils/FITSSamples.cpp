/*
 * Decodes big-endian FITS samples and maps a plane of them linearly to 8- or 16-bit grey pixels.
 * The format code is turned into a C++ type once per plane, by withSampleType, so the row loop is
 * compiled for each type and does not branch on the format for every sample. Drawing first clips
 * the plane to the context, then handles the rows in bands that share only read-only state and
 * write separate rows, so they need no lock.
 */
#include "Backend/Utils/FITSSamples.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "Backend/Utils/ContextPixels.h"
#include "Backend/Utils/ODQContexts.h"
#include "Backend/Utils/RowBands.h"

namespace od {

namespace {

// Copies with memcpy because p may be unaligned, then swaps the bytes, which assumes a
// little-endian host. The swap works on an unsigned integer of the same size, so a floating-point
// sample is formed only once its bits are in order.
template <class T>
T loadBigEndian(const std::uint8_t* p) {
  using U = std::conditional_t<sizeof(T) == 1, std::uint8_t,
                               std::conditional_t<sizeof(T) == 2, std::uint16_t,
                                                  std::conditional_t<sizeof(T) == 4, std::uint32_t, std::uint64_t>>>;
  U bits;
  std::memcpy(&bits, p, sizeof bits);
  if constexpr (sizeof(T) == 2) bits = __builtin_bswap16(bits);
  if constexpr (sizeof(T) == 4) bits = __builtin_bswap32(bits);
  if constexpr (sizeof(T) == 8) bits = __builtin_bswap64(bits);
  return std::bit_cast<T>(bits);
}

// Calls draw.template operator()<T>() with the sample type of the format code.
template <class Draw>
void withSampleType(SInt32 formatCode, Draw&& draw) {
  switch (formatCode) {
    case 8: draw.template operator()<std::uint8_t>(); break;
    case 16: draw.template operator()<std::int16_t>(); break;
    case -16: draw.template operator()<std::uint16_t>(); break;
    case 32: draw.template operator()<std::int32_t>(); break;
    case 64: draw.template operator()<std::int64_t>(); break;
    case -32: draw.template operator()<float>(); break;
    case -64: draw.template operator()<double>(); break;
    default: break;
  }
}

// One row: n samples from src, then the value of a zero sample up to columns. Rounds
// halves up (the values that count are positive), without a call per sample.
template <class T, class Out>
void drawRow(const std::uint8_t* src, std::size_t n, std::size_t columns, Out* row, double offset, double scale,
             double top) {
  // Adding 0.5 and truncating does the rounding: sample 201 with scale 0.5 and offset 10 gives
  // 111.0, stored as 111. The clamp must come before the cast, since converting a double outside
  // Out's range is undefined.
  const auto value = [&](double sample) {
    double t = sample * scale + offset + 0.5;
    t = t > 0 ? t : 0;  // negative values and not a number give 0
    return Out(t < top ? t : top);
  };
  for (std::size_t x = 0; x < n; ++x) row[x] = value(double(loadBigEndian<T>(src + x * sizeof(T))));
  // Padding goes through the same mapping, so missing samples take the rounded, clamped offset,
  // not necessarily black.
  if (n < columns) std::fill(row + n, row + columns, value(0.0));
}

}  // namespace

std::size_t fitsSampleBytes(SInt32 formatCode) {
  switch (formatCode) {
    case 8: return 1;
    case 16:
    case -16: return 2;
    case 32:
    case -32: return 4;
    case 64:
    case -64: return 8;
    default: return 0;
  }
}

double fitsSampleValue(const std::uint8_t* p, SInt32 formatCode) {
  double v = 0;
  withSampleType(formatCode, [&]<class T>() { v = double(loadBigEndian<T>(p)); });
  return v;
}

void drawFITSSamplesToGrayContext(SInt64 width, SInt64 height, SInt32 formatCode, const std::uint8_t* data,
                                  SInt64 dataLength, CGContextRef context, double offset, double scale, bool bottomUp) {
  const ContextPixels px(context);
  const std::size_t size = fitsSampleBytes(formatCode);
  if (!px.valid() || size == 0 || !ODQIsBitmapContextGray(context) || width <= 0 || height <= 0) return;
  const bool wide = px.bitsPerPixel == 16;
  if (px.bitsPerPixel != 8 && !wide) return;
  const double top = wide ? 65535.0 : 255.0;
  // Only whole samples inside the data are read; the rest count as 0.
  const std::uint64_t available = data && dataLength > 0 ? std::uint64_t(dataLength) / size : 0;
  const auto w = std::uint64_t(width);
  const std::size_t columns = std::size_t(std::min<std::uint64_t>(w, px.width));
  const std::size_t rows = std::size_t(std::min<std::uint64_t>(std::uint64_t(height), px.height));
  withSampleType(formatCode, [&]<class T>() {
    forRowBands(rows, columns * 4, [&](std::size_t firstRow, std::size_t endRow) {
      for (std::size_t y = firstRow; y < endRow; ++y) {
        // Counting from px.height, not rows, puts a short image at the end of memory: 4 rows in a
        // context of 10 fill rows 9 down to 6.
        std::uint8_t* row = px.row(bottomUp ? px.height - 1 - y : y);
        // The index of the row's first sample; one beyond the integers lies beyond the data.
        std::uint64_t first = 0;
        if (__builtin_mul_overflow(std::uint64_t(y), w, &first)) first = available;
        // Rows start w samples apart even when fewer columns are drawn. With w and columns 100 and
        // 250 samples available, row 2 starts at 200 and gets 50 samples; row 3 starts at 300 and
        // gets none.
        const std::size_t n = first < available ? std::size_t(std::min<std::uint64_t>(columns, available - first)) : 0;
        const std::uint8_t* src = n ? data + first * size : nullptr;
        if (wide)
          drawRow<T>(src, n, columns, reinterpret_cast<std::uint16_t*>(row), offset, scale, top);
        else
          drawRow<T>(src, n, columns, row, offset, scale, top);
      }
    });
  });
}

}  // namespace od
