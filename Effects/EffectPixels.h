// What the effect kernels share: the pixel buffer of a bitmap context and the four
// layouts they address (8-bit grey, 16-bit grey, 32-bit with the alpha or skipped
// byte first, 64-bit with the alpha or skipped component last), and the row-band loop
// over RGB pixels.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

#include "Backend/Utils/ContextPixels.h"
#include "Platform/Quartz/CoreGraphics.h"

namespace od {

/// A context's pixel buffer (ContextPixels), also over raw rows, valid only when its
/// rows hold the width it claims.
struct EffectPixels : ContextPixels {
  using ContextPixels::ContextPixels;
  EffectPixels(void* data, std::size_t rowBytes_, std::size_t width_, std::size_t height_, std::size_t bpp) {
    base = static_cast<std::uint8_t*>(data);
    rowBytes = rowBytes_;
    width = width_;
    height = height_;
    bitsPerPixel = bpp;
  }
  bool valid() const { return ContextPixels::valid() && rowBytes >= width * (bitsPerPixel / 8); }
  std::size_t byteSize() const { return rowBytes * height; }
};

/// Red, green and blue of one RGB pixel as 8- or 16-bit values (Wide: 64-bit pixels).
template <bool Wide>
struct RGBAccess {
  static constexpr std::size_t kPixelBytes = Wide ? 8 : 4;
  static constexpr int kMax = Wide ? 65535 : 255;
  static int get(const std::uint8_t* px, int c) { return Wide ? loadSample16(px + 2 * c) : px[1 + c]; }
  static void set(std::uint8_t* px, int c, int v) {
    if constexpr (Wide)
      storeSample16(px + 2 * c, static_cast<std::uint16_t>(v));
    else
      px[1 + c] = static_cast<std::uint8_t>(v);
  }
};

/// Runs f.template operator()<Wide>() for a 32-bit (Wide false) or 64-bit (Wide true)
/// RGB buffer; other depths do nothing.
template <class F>
void dispatchRGB(const EffectPixels& px, F&& f) {
  if (!px.valid()) return;
  if (px.bitsPerPixel == 32)
    f.template operator()<false>();
  else if (px.bitsPerPixel == 64)
    f.template operator()<true>();
}

}  // namespace od

#include "Backend/Utils/RowBands.h"

namespace od {

/// Calls fn(r, g, b, maximum) for every RGB pixel of a 32- or 64-bit buffer, in row
/// bands over the cores; fn changes r, g and b (ints), which are written back. The
/// alpha or skipped component is neither read nor written. Other depths: nothing.
template <class Fn>
void mapRGBPixels(const EffectPixels& px, std::size_t workPerPixel, Fn fn) {
  dispatchRGB(px, [&]<bool Wide>() {
    using A = RGBAccess<Wide>;
    forRowBands(px.height, px.width * workPerPixel, [&](std::size_t first, std::size_t end) {
      for (std::size_t y = first; y < end; ++y) {
        std::uint8_t* p = px.row(y);
        for (std::size_t x = 0; x < px.width; ++x, p += A::kPixelBytes) {
          int r = A::get(p, 0), g = A::get(p, 1), b = A::get(p, 2);
          fn(r, g, b, A::kMax);
          A::set(p, 0, r);
          A::set(p, 1, g);
          A::set(p, 2, b);
        }
      }
    });
  });
}

/// A copy of the whole buffer, null without memory. The copy is as large as the
/// picture: it is made in bands so that its page faults and copying spread over the
/// cores too.
inline std::unique_ptr<std::uint8_t[]> copyOfPixels(const EffectPixels& px) {
  std::unique_ptr<std::uint8_t[]> copy(new (std::nothrow) std::uint8_t[px.byteSize()]);
  if (copy)
    forRowBands(px.height, px.rowBytes, [&](std::size_t first, std::size_t end) {
      std::memcpy(copy.get() + first * px.rowBytes, px.row(first), (end - first) * px.rowBytes);
    });
  return copy;
}

}  // namespace od
