// Test support of the turning tests: a context's pixel bytes without row padding, and
// a byte pattern to fill contexts with.
#pragma once

#include <cstdint>
#include <vector>

#include "Backend/Utils/ODQContexts.h"

namespace od::testsupport {

inline std::vector<std::uint8_t> bytesOf(CGContextRef c) {
  const std::size_t w = CGBitmapContextGetWidth(c) * CGBitmapContextGetBitsPerPixel(c) / 8;
  const auto* base = static_cast<const std::uint8_t*>(CGBitmapContextGetData(c));
  std::vector<std::uint8_t> out;
  for (std::size_t y = 0; y < CGBitmapContextGetHeight(c); ++y) {
    const std::uint8_t* row = base + y * CGBitmapContextGetBytesPerRow(c);
    out.insert(out.end(), row, row + w);
  }
  return out;
}

inline void fillPattern(CGContextRef c, unsigned seed) {
  auto* p = static_cast<std::uint8_t*>(CGBitmapContextGetData(c));
  for (std::size_t i = 0; i < ODQGetBitmapContextDataSize(c); ++i) p[i] = std::uint8_t(i * 131 + seed + i / 7);
}

}  // namespace od::testsupport
