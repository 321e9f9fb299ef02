/*
 * Reduces pictures to short byte signatures, and holds helpers for 16-bit arrays and icon
 * families. The histogram and layout builders get their pixels through signatureRows, which
 * refuses a context that is too small or not 32-bit; they then read only the first
 * kSignatureContextSide rows and columns, or return 0 with the output untouched.
 * samplePixelSignature also accepts other depths and sizes. No state is kept between calls.
 */
#include "Backend/Formats/Metadata/ComparisonSignatures.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Platform/CarbonCore/MacErrors.h"

namespace od {

namespace {

// The first row of a 32-bit context that holds at least the signature's square of pixels
// (a smaller one has fewer than 200 rows of 200 pixels to read), or null.
const UInt8* signatureRows(CGContextRef context, const UInt8* output, std::size_t& rowBytes) {
  if (!context || !output || CGBitmapContextGetBitsPerPixel(context) != 32) return nullptr;
  const std::size_t width = CGBitmapContextGetWidth(context), height = CGBitmapContextGetHeight(context);
  if (width < kSignatureContextSide || height < kSignatureContextSide) return nullptr;
  rowBytes = CGBitmapContextGetBytesPerRow(context);
  return static_cast<const UInt8*>(CGBitmapContextGetData(context));
}

}  // namespace

// Counts pixels by the top three bits of red, green and blue, then scales the counts so that the
// fullest bin becomes 255. Returns that bin's unscaled count.
long buildColorHistogramSignature(CGContextRef context, UInt8* output) {
  std::size_t rowBytes = 0;
  const UInt8* base = signatureRows(context, output, rowBytes);
  if (!base) return 0;
  UInt16 bins[kColorHistogramSignatureBytes] = {};
  for (std::size_t y = 0; y < kSignatureContextSide; ++y) {
    const UInt8* p = base + y * rowBytes;
    // White lands in bin 7 + 56 + 448 = 511, the highest index.
    for (std::size_t x = 0; x < kSignatureContextSide; ++x, p += 4)
      ++bins[(p[1] >> 5) + 8 * (p[2] >> 5) + 64 * (p[3] >> 5)];
  }
  // A single colour gives 40,000, which still fits 16 bits; some bin is always filled, so m never
  // divides as 0.
  const UInt16 m = *std::max_element(std::begin(bins), std::end(bins));
  for (std::size_t i = 0; i < kColorHistogramSignatureBytes; ++i) output[i] = UInt8(double(bins[i]) * 255.0 / m);
  return m;
}

std::size_t buildLayoutSignature(CGContextRef context, UInt8* output) {
  std::size_t rowBytes = 0;
  const UInt8* base = signatureRows(context, output, rowBytes);
  if (!base) return 0;
  constexpr std::size_t L = kLayoutLightnessSide, C = kLayoutColourSide, side = kSignatureContextSide;
  // Lightness in thousandths (299 R + 587 G + 114 B), colour differences as they are.
  std::uint64_t lightness[L * L] = {};
  std::int64_t redDiff[C * C] = {}, blueDiff[C * C] = {};
  for (std::size_t y = 0; y < side; ++y) {
    const UInt8* p = base + y * rowBytes;
    const std::size_t ly = y * L / side, cy = y * C / side;
    for (std::size_t x = 0; x < side; ++x, p += 4) {
      lightness[ly * L + x * L / side] += 299u * p[1] + 587u * p[2] + 114u * p[3];
      const std::size_t c = cy * C + x * C / side;
      redDiff[c] += int(p[1]) - int(p[2]);
      blueDiff[c] += int(p[3]) - int(p[2]);
    }
  }
  // The cells are 12 or 13 pixels wide: each mean by its own count, the pixels x (or y)
  // with x * cells / side == index.
  const auto cellPixels = [](std::size_t index, std::size_t cells) {
    // The first pixel of cell i, rounded up: with 16 cells, cells 0, 1 and 2 start at 0, 13 and
    // 25, so the first two are 13 and 12 wide.
    const auto firstOf = [cells](std::size_t i) { return (i * side + cells - 1) / cells; };
    return double(firstOf(index + 1) - firstOf(index));
  };
  double means[L * L];
  double sum = 0;
  for (std::size_t i = 0; i < L * L; ++i) {
    means[i] = double(lightness[i]) / 1000.0 / (cellPixels(i / L, L) * cellPixels(i % L, L));
    sum += means[i];
  }
  const double mean = sum / double(L * L);
  double squares = 0;
  for (const double m : means) squares += (m - mean) * (m - mean);
  // The floor of 8 keeps faint noise in a flat picture from being stretched, and a uniform picture
  // from dividing by 0: at that floor, a cell 2 above the mean gives 136.
  const double spread = std::max(std::sqrt(squares / double(L * L)), 8.0);
  const auto toByte = [](double v) { return UInt8(std::clamp(std::lround(v), 0L, 255L)); };
  for (std::size_t i = 0; i < L * L; ++i) output[i] = toByte(128.0 + 32.0 * (means[i] - mean) / spread);
  for (std::size_t i = 0; i < C * C; ++i) {
    const double pixels = cellPixels(i / C, C) * cellPixels(i % C, C);
    // Halving fits differences of -255 to 255 around 128; the top one rounds to 256 and is
    // clamped.
    output[L * L + i] = toByte(128.0 + double(redDiff[i]) / pixels / 2.0);
    output[L * L + C * C + i] = toByte(128.0 + double(blueDiff[i]) / pixels / 2.0);
  }
  return kLayoutSignatureBytes;
}

// On entry *length is the room in output, on return the bytes written.
void samplePixelSignature(CGContextRef context, UInt8* output, std::size_t* length) {
  if (!length) return;
  const std::size_t n = *length;
  if (!context || !output) {
    *length = 0;
    return;
  }
  const auto* data = static_cast<const UInt8*>(CGBitmapContextGetData(context));
  const std::size_t available = data ? CGBitmapContextGetBytesPerRow(context) * CGBitmapContextGetHeight(context) : 0;
  const std::size_t limit = std::min(n, available);
  if (CGBitmapContextGetBitsPerPixel(context) == 32) {
    if (n < 2) {
      *length = 0;
      return;
    }
    std::size_t written = 0;
    // Keeps three colour bytes of every fourth pixel: 64 bytes read give 12 written, so output
    // stays within n.
    for (std::size_t at = 0; at + 4 <= limit; at += 16) {
      output[written++] = data[at + 1];
      output[written++] = data[at + 2];
      output[written++] = data[at + 3];
    }
    *length = written;
    return;
  }
  if (limit) std::memcpy(output, data, limit);
  *length = limit;
}

// Works in place; count is in 16-bit values, not bytes.
void swapShortBytesInArray(void* bytes, std::size_t count) {
  auto* p = static_cast<UInt8*>(bytes);
  for (std::size_t i = 0; i < count; ++i, p += 2) std::swap(p[0], p[1]);
}

void invertShortValues(UInt16* values, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) values[i] = UInt16(~values[i]);
}

// Checks the whole element chain before copying, so on failure *icon stays empty. Bytes after the
// family's stated length are dropped.
OSErr getIconRefFromIconFamily(const UInt8* data, std::size_t size, IconRef* icon) {
  if (!icon) return paramErr;
  icon->reset();
  auto be32 = [](const UInt8* p) { return UInt32(p[0]) << 24 | UInt32(p[1]) << 16 | UInt32(p[2]) << 8 | p[3]; };
  if (!data || size < 8 || be32(data) != FOUR_CHAR_CODE("icns")) return paramErr;
  const UInt32 total = be32(data + 4);
  if (total < 8 || total > size) return paramErr;
  auto ref = std::make_shared<IconFamilyRef>();
  for (std::size_t at = 8; at < total;) {
    if (total - at < 8) return paramErr;
    const UInt32 length = be32(data + at + 4);
    // A length includes its own 8-byte header; a smaller one could stall the loop, and a larger
    // one would pass the family's end.
    if (length < 8 || length > total - at) return paramErr;
    ref->elementTypes.push_back(be32(data + at));
    at += length;
  }
  ref->data.assign(data, data + total);
  *icon = std::move(ref);
  return noErr;
}

}  // namespace od
