// The pixel buffer of a bitmap context as the kernels walk it: base, size, row bytes and
// layout, and the 16-bit sample access every kernel of 16-bit components needs (samples
// in the machine's order, as the contexts keep them).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "Platform/Quartz/CoreGraphics.h"

namespace od {

struct ContextPixels {
  std::uint8_t* base = nullptr;
  std::size_t width = 0, height = 0, rowBytes = 0, bitsPerPixel = 0, bitsPerComponent = 0;
  CGBitmapInfo info = 0;

  ContextPixels() = default;
  explicit ContextPixels(CGContextRef c) {
    if (!c) return;
    base = static_cast<std::uint8_t*>(CGBitmapContextGetData(c));
    width = CGBitmapContextGetWidth(c);
    height = CGBitmapContextGetHeight(c);
    rowBytes = CGBitmapContextGetBytesPerRow(c);
    bitsPerPixel = CGBitmapContextGetBitsPerPixel(c);
    bitsPerComponent = CGBitmapContextGetBitsPerComponent(c);
    info = CGBitmapContextGetBitmapInfo(c);
  }
  bool valid() const { return base && width && height && bitsPerPixel; }
  std::size_t pixelBytes() const { return bitsPerPixel / 8; }
  std::uint8_t* row(std::size_t y) const { return base + y * rowBytes; }
  bool sameLayout(const ContextPixels& o) const {
    return bitsPerPixel == o.bitsPerPixel && bitsPerComponent == o.bitsPerComponent && info == o.info;
  }
};

inline std::uint16_t loadSample16(const std::uint8_t* p) {
  std::uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}
inline void storeSample16(std::uint8_t* p, std::uint16_t v) { std::memcpy(p, &v, 2); }

}  // namespace od
