/*
 * Combines and recolours bitmap contexts by treating each row as a run of 8- or 16-bit components.
 * The calculator path checks the three contexts once, picks a row function compiled for the depth
 * and operation, and hands it bands of rows. The channel commands share forEachRGBPixel, which
 * finds the first colour index and gives a callback one pixel address at a time; the callback
 * reads, changes and writes that pixel through readPixelRGB and writePixelRGB. Both paths write in
 * place and keep no state between calls, and a layout outside isRGBLayout is refused before a
 * pixel is touched.
 */
#include "Backend/Shared/Editing/CalculatorKernels.h"

#include <algorithm>
#include <cstring>

#include "Backend/Utils/ContextPixels.h"
#include "Backend/Utils/ODQContexts.h"
#include "Backend/Utils/RowBands.h"

namespace od {

namespace {

// The index counts components, not bytes, so index 2 of a 16-bit pixel starts at byte 4. Copying
// the bytes avoids any demand on the alignment of p.
template <typename T>
T loadComponent(const std::uint8_t* p, int index) {
  T v;
  std::memcpy(&v, p + index * int(sizeof(T)), sizeof(T));
  return v;
}
template <typename T>
void storeComponent(std::uint8_t* p, int index, T v) {
  std::memcpy(p + index * int(sizeof(T)), &v, sizeof(T));
}

/// The RGB layouts of these kernels: 8-bit components in 32 bits or 16-bit components in
/// 64 bits per pixel; false for anything else.
bool isRGBLayout(const ContextPixels& px) {
  return px.valid() && ((px.bitsPerComponent == 8 && px.bitsPerPixel == 32) ||
                        (px.bitsPerComponent == 16 && px.bitsPerPixel == 64));
}

// ---- Calculator ------------------------------------------------------------------------

// Factors and offsets come from a dialog's real numbers; kept where factor x a x b of two
// 16-bit values cannot overflow 64 bits.
constexpr std::int64_t kLargestScale = 1'000'000'000;

// Op is a template argument, so the choice of operation is settled at compile time and costs
// nothing per component. Division multiplies by the factor before dividing by b to keep the
// fraction: a = 200, b = 7, factor = 10000 gives 2000000 / 7 = 285714 and then 285, where dividing
// first would give 280.
template <int Op>
inline std::int64_t calculate(std::int64_t a, std::int64_t b, std::int64_t factor, std::int64_t offset) {
  std::int64_t v;
  if constexpr (Op == kCalculatorAdd) v = a + b;
  else if constexpr (Op == kCalculatorSubtract) v = a >= b ? a - b : 0;
  else if constexpr (Op == kCalculatorMultiply) v = a * b;
  else if constexpr (Op == kCalculatorDivide) return (offset + (b == 0 ? a * factor : a * factor / b)) / 1000;
  else if constexpr (Op == kCalculatorAnd) v = a & b;
  else if constexpr (Op == kCalculatorOr) v = a | b;
  else if constexpr (Op == kCalculatorXor) v = a ^ b;
  else if constexpr (Op == kCalculatorMaximum) v = std::max(a, b);
  else if constexpr (Op == kCalculatorMinimum) v = std::min(a, b);
  else v = b;
  // The offset is added before the division, so both are in thousandths and share one truncation
  // towards zero.
  return (offset + factor * v) / 1000;
}

template <typename T, int Op>
void combineRows(const ContextPixels& a, const ContextPixels& b, const ContextPixels& out, std::size_t first,
                 std::size_t end, std::int64_t factor, std::int64_t offset) {
  // ~T(0) is computed as an int with all bits set; the cast back to T turns it into 255 or 65535.
  constexpr std::int64_t kMax = std::int64_t(T(~T(0)));
  // The count is taken from the first image, so columns of a wider second or result context are
  // left alone. For both accepted layouts it is four components per pixel, which is why alpha or
  // skip is combined as well.
  const std::size_t count = a.width * (a.bitsPerPixel / a.bitsPerComponent);
  for (std::size_t y = first; y < end; ++y) {
    const T* ra = reinterpret_cast<const T*>(a.row(y));
    const T* rb = reinterpret_cast<const T*>(b.row(y));
    T* ro = reinterpret_cast<T*>(out.row(y));
    for (std::size_t i = 0; i < count; ++i) {
      // Negative factors or offsets can take a result below 0: it stays at 0 rather than
      // wrapping round to the maximum.
      const std::int64_t r = calculate<Op>(ra[i], rb[i], factor, offset);
      ro[i] = T(r < 0 ? 0 : r > kMax ? kMax : r);
    }
  }
}

template <typename T>
using CombineRowsFn = void (*)(const ContextPixels&, const ContextPixels&, const ContextPixels&, std::size_t,
                               std::size_t, std::int64_t, std::int64_t);

// Turns the run-time operation into a compiled row function once per call instead of once per
// component. runCombine calls the result without a null test, so an operation added to the range
// accepted by combineContextsByOperation needs a case here too.
template <typename T>
CombineRowsFn<T> combinerFor(int operation) {
  switch (operation) {
    case kCalculatorAdd: return combineRows<T, kCalculatorAdd>;
    case kCalculatorSubtract: return combineRows<T, kCalculatorSubtract>;
    case kCalculatorMultiply: return combineRows<T, kCalculatorMultiply>;
    case kCalculatorDivide: return combineRows<T, kCalculatorDivide>;
    case kCalculatorAnd: return combineRows<T, kCalculatorAnd>;
    case kCalculatorOr: return combineRows<T, kCalculatorOr>;
    case kCalculatorXor: return combineRows<T, kCalculatorXor>;
    case kCalculatorMaximum: return combineRows<T, kCalculatorMaximum>;
    case kCalculatorMinimum: return combineRows<T, kCalculatorMinimum>;
    case kCalculatorSecond: return combineRows<T, kCalculatorSecond>;
    default: return nullptr;
  }
}

template <typename T>
void runCombine(int operation, const ContextPixels& a, const ContextPixels& b, const ContextPixels& out,
                std::int64_t factor, std::int64_t offset) {
  const CombineRowsFn<T> rows = combinerFor<T>(operation);
  // Each band writes its own rows of the result and only reads the inputs' rows, so bands need no
  // locking. The captures are references, which relies on forRowBands returning after the last
  // band is finished.
  forRowBands(a.height, a.width * 4, [&](std::size_t first, std::size_t end) {
    rows(a, b, out, first, end, factor, offset);
  });
}

// ---- Channel kernels -------------------------------------------------------------------

/// Runs pixel(address, bits per component, first colour index) over every pixel of an
/// RGB context.
template <typename PixelFn>
void forEachRGBPixel(CGContextRef context, PixelFn pixel) {
  const ContextPixels px(context);
  if (!isRGBLayout(px)) return;
  // With alpha or skip first, red is component 1; otherwise it is component 0. The callback gets
  // this index and so need not know the layout.
  const int firstIndex = ODQIsBitmapContextAlphaFirst(context) ? 1 : 0;
  const int bpc = int(px.bitsPerComponent);
  const std::size_t step = px.pixelBytes();
  forRowBands(px.height, px.width * 8, [&](std::size_t first, std::size_t end) {
    for (std::size_t y = first; y < end; ++y) {
      std::uint8_t* p = px.row(y);
      // Bands may run at the same time, so a callback must touch nothing but the pixel it is
      // given.
      for (std::size_t x = 0; x < px.width; ++x, p += step) pixel(p, bpc, firstIndex);
    }
  });
}

}  // namespace

// An unsupported depth leaves *out as it was. Callers that pass an uninitialised PixelRGB
// therefore have to check the layout first, as isRGBLayout does for the kernels here.
void readPixelRGB(PixelRGB* out, const void* pixel, int bitsPerComponent, int firstIndex) {
  const auto* p = static_cast<const std::uint8_t*>(pixel);
  if (bitsPerComponent == 8) {
    out->red = p[firstIndex];
    out->green = p[firstIndex + 1];
    out->blue = p[firstIndex + 2];
  } else if (bitsPerComponent == 16) {
    out->red = loadComponent<std::uint16_t>(p, firstIndex);
    out->green = loadComponent<std::uint16_t>(p, firstIndex + 1);
    out->blue = loadComponent<std::uint16_t>(p, firstIndex + 2);
  }
}

// Values are cut to the component size, not clamped: 256 becomes 0 at 8 bits. A caller whose
// arithmetic can leave the range has to clamp first, as optimizeBlueChannel does.
void writePixelRGB(const PixelRGB& in, void* pixel, int bitsPerComponent, int firstIndex) {
  auto* p = static_cast<std::uint8_t*>(pixel);
  if (bitsPerComponent == 8) {
    p[firstIndex] = std::uint8_t(in.red);
    p[firstIndex + 1] = std::uint8_t(in.green);
    p[firstIndex + 2] = std::uint8_t(in.blue);
  } else if (bitsPerComponent == 16) {
    storeComponent(p, firstIndex, std::uint16_t(in.red));
    storeComponent(p, firstIndex + 1, std::uint16_t(in.green));
    storeComponent(p, firstIndex + 2, std::uint16_t(in.blue));
  }
}

void readPixelARGB(PixelARGB* out, const void* pixel, int bitsPerComponent, bool alphaFirst) {
  PixelRGB rgb{};
  readPixelRGB(&rgb, pixel, bitsPerComponent, alphaFirst ? 1 : 0);
  const auto* p = static_cast<const std::uint8_t*>(pixel);
  const int alphaIndex = alphaFirst ? 0 : 3;
  // Alpha is settled before the colours are stored, so the return for other depths leaves the
  // whole of *out unchanged.
  if (bitsPerComponent == 8) out->alpha = p[alphaIndex];
  else if (bitsPerComponent == 16) out->alpha = loadComponent<std::uint16_t>(p, alphaIndex);
  else return;
  out->red = rgb.red;
  out->green = rgb.green;
  out->blue = rgb.blue;
}

bool combineContextsByOperation(CGContextRef first, CGContextRef second, CGContextRef result, int operation,
                                std::int64_t factor, std::int64_t offset) {
  const ContextPixels a(first), b(second), out(result);
  // Layouts are compared because the row loop pairs components by index alone; mixed depths would
  // misread the rows.
  if (!isRGBLayout(a) || !b.valid() || !out.valid() || !a.sameLayout(b) || !a.sameLayout(out)) return false;
  // Larger second and result contexts are accepted, and only the area of the first one's size is
  // combined.
  if (b.width < a.width || b.height < a.height || out.width < a.width || out.height < a.height) return false;
  // The operations are consecutive numbers, so two comparisons cover them and keep a null row
  // function from being called.
  if (operation < kCalculatorAdd || operation > kCalculatorSecond) return false;
  // With this limit the largest product is 1,000,000,000 x 65535 x 65535, about 4.3e18, which
  // stays below the 64-bit maximum of about 9.2e18 even with the offset added.
  factor = std::clamp(factor, -kLargestScale, kLargestScale);
  offset = std::clamp(offset, -kLargestScale, kLargestScale);
  if (a.bitsPerComponent == 8) runCombine<std::uint8_t>(operation, a, b, out, factor, offset);
  else runCombine<std::uint16_t>(operation, a, b, out, factor, offset);
  return true;
}

void swapColorChannels(CGContextRef context, int kind) {
  if (kind < 0 || kind > 2) return;
  forEachRGBPixel(context, [kind](std::uint8_t* p, int bpc, int firstIndex) {
    PixelRGB c;
    readPixelRGB(&c, p, bpc, firstIndex);
    if (kind == 0) std::swap(c.red, c.green);
    else if (kind == 1) std::swap(c.red, c.blue);
    else std::swap(c.green, c.blue);
    writePixelRGB(c, p, bpc, firstIndex);
  });
}

// Blue moves towards the mean of red and green by a share that grows with their brightness. For s
// from 0 to 2 the divisor falls from 9 to 1.8, so it never reaches zero. With 100, 50, 200 the
// mean is 75 and the divisor about 6.88: 200 - 125 / 6.88 is about 181.8, stored as 181.
void optimizeBlueChannel(CGContextRef context) {
  forEachRGBPixel(context, [](std::uint8_t* p, int bpc, int firstIndex) {
    const double m = bpc == 8 ? 255.0 : 65535.0;
    PixelRGB c;
    readPixelRGB(&c, p, bpc, firstIndex);
    const double s = double(c.red) / m + double(c.green) / m;
    const double blue = double(c.blue) / m;
    const double value = ((0.5 * s - blue) / ((s / -2.5 + 1.0) * 9.0) + blue) * m;
    c.blue = std::int64_t(std::clamp(value, 0.0, m));
    writePixelRGB(c, p, bpc, firstIndex);
  });
}

void moveGraysIntoRedChannel(CGContextRef context) {
  forEachRGBPixel(context, [](std::uint8_t* p, int bpc, int firstIndex) {
    PixelRGB c;
    readPixelRGB(&c, p, bpc, firstIndex);
    // The weights add up to 100, so the grey never exceeds the component maximum and needs no
    // clamp. For 10, 20, 30 it is 1810 / 100 = 18.1, stored as 18.
    const double gray = (double(c.red) * 30.0 + double(c.green) * 59.0 + double(c.blue) * 11.0) / 100.0;
    writePixelRGB(PixelRGB{std::int64_t(gray), 0, 0}, p, bpc, firstIndex);
  });
}

bool copyLuminanceIntoGreenChannel(CGContextRef destination, CGContextRef source) {
  const ContextPixels dst(destination), src(source);
  if (!isRGBLayout(dst) || !isRGBLayout(src)) return false;
  const int srcFirst = ODQIsBitmapContextAlphaFirst(source) ? 1 : 0;
  const int greenIndex = (ODQIsBitmapContextAlphaFirst(destination) ? 1 : 0) + 1;
  const int srcBpc = int(src.bitsPerComponent);
  // Only the area common to both contexts is visited, so neither picture has to fit inside the
  // other.
  const std::size_t width = std::min(src.width, dst.width);
  const std::size_t height = std::min(src.height, dst.height);
  for (std::size_t y = 0; y < height; ++y) {
    const std::uint8_t* s = src.row(y);
    std::uint8_t* d = dst.row(y);
    for (std::size_t x = 0; x < width; ++x, s += src.pixelBytes(), d += dst.pixelBytes()) {
      PixelRGB c;
      readPixelRGB(&c, s, srcBpc, srcFirst);
      // The level stays on the source's scale: white from an 8-bit source is stored as 255 even in
      // a 16-bit destination.
      const std::int64_t gray = (30 * c.red + 59 * c.green + 11 * c.blue) / 100;
      if (dst.bitsPerComponent == 16) storeComponent(d, greenIndex, std::uint16_t(gray));
      else d[greenIndex] = std::uint8_t(gray);
    }
  }
  return true;
}

}  // namespace od
