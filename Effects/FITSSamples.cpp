/*
 * Decodes the big-endian samples of a FITS picture and draws them, scaled and offset, into a grey
 * bitmap of 8 or 16 bits a pixel. The sample size found for a format code both rejects unsupported
 * codes and sets the step from one sample to the next. Drawing leaves the context untouched when
 * its format, the code or the picture's size does not qualify.
 */
#include "Effects/FITSSamples.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Backend/Utils/ContextPixels.h"
#include "Backend/Utils/ODQContexts.h"

namespace od {

std::size_t fitsSampleBytes(SInt32 formatCode) {
  switch (formatCode) {
    case 8: return 1;
    case 16:
    case -16: return 2;
    case 32:
    case -32: return 4;
    case -64: return 8;
    default: return 0;
  }
}

// Reads as many bytes at p as fitsSampleBytes gives for the code, with no bounds check, so the
// caller must know they lie inside the data. The bytes FF FE are -2 for code 16 but 65534 for code
// -16.
double fitsSampleValue(const std::uint8_t* p, SInt32 formatCode) {
  auto bigEndian = [p](int n) {
    std::uint64_t v = 0;
    for (int i = 0; i < n; ++i) v = (v << 8) | p[i];
    return v;
  };
  switch (formatCode) {
    case 8: return p[0];
    case 16: return static_cast<std::int16_t>(bigEndian(2));
    case -16: return static_cast<std::uint16_t>(bigEndian(2));
    case 32: return static_cast<std::int32_t>(bigEndian(4));
    case -32: {
      const auto bits = static_cast<std::uint32_t>(bigEndian(4));
      float f;
      std::memcpy(&f, &bits, 4);
      return f;
    }
    case -64: {
      const std::uint64_t bits = bigEndian(8);
      double d;
      std::memcpy(&d, &bits, 8);
      return d;
    }
    default: return 0;
  }
}

void drawFITSSamplesToGrayContext(SInt64 width, SInt64 height, SInt32 formatCode, const std::uint8_t* data,
                                  SInt64 dataLength, CGContextRef context, double offset, double scale) {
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
  for (std::size_t y = 0; y < rows; ++y) {
    std::uint8_t* row = px.row(y);
    // The index of the row's first sample; one beyond the integers lies beyond the data.
    std::uint64_t first = 0;
    if (__builtin_mul_overflow(std::uint64_t(y), w, &first)) first = available;
    for (std::size_t x = 0; x < columns; ++x) {
      // Comparing x with what remains after first avoids a sum that could wrap, and the test
      // before it keeps the subtraction from going below zero.
      const bool inside = first < available && x < available - first;
      const double sample = inside ? fitsSampleValue(data + (first + x) * size, formatCode) : 0.0;
      double v = std::round(sample * scale + offset);
      // NaN is replaced before the clamp, which would let it through to an integer cast that is
      // undefined for it. Infinities end at 0 or top.
      v = std::isnan(v) ? 0.0 : std::clamp(v, 0.0, top);
      if (wide)
        storeSample16(row + 2 * x, static_cast<std::uint16_t>(v));
      else
        row[x] = static_cast<std::uint8_t>(v);
    }
  }
}

}  // namespace od
