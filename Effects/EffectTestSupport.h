// Contexts for the effect kernels' tests: the four layouts the kernels address, filled
// from a seed, with access to single components and to the whole buffer.
#pragma once

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "Backend/Utils/ODQContexts.h"
#include "Platform/Quartz/CoreGraphics.h"

namespace od::test {

/// Owns one reference to a context.
struct TestContext {
  CGContextRef c = nullptr;
  TestContext(std::size_t w, std::size_t h, std::size_t bpp) {
    const int model = bpp <= 16 ? kODQModelGray : kODQModelRGB;
    c = ODQCreateBitmapContextForColorModel(w, h, bpp, model, false);
  }
  ~TestContext() { CGContextRelease(c); }
  TestContext(const TestContext&) = delete;
  TestContext& operator=(const TestContext&) = delete;

  std::uint8_t* data() const { return static_cast<std::uint8_t*>(CGBitmapContextGetData(c)); }
  std::size_t rowBytes() const { return CGBitmapContextGetBytesPerRow(c); }
  std::size_t width() const { return CGBitmapContextGetWidth(c); }
  std::size_t height() const { return CGBitmapContextGetHeight(c); }
  std::size_t bpp() const { return CGBitmapContextGetBitsPerPixel(c); }
  bool wide() const { return bpp() == 16 || bpp() == 64; }
  std::size_t components() const { return bpp() >= 32 ? 3 : 1; }

  // Component c (0 red or grey, 1 green, 2 blue, 3 the alpha or skipped one) of (x, y).
  std::uint8_t* at(std::size_t x, std::size_t y, int comp) const {
    std::uint8_t* row = data() + y * rowBytes();
    switch (bpp()) {
      case 8: return row + x;
      case 16: return row + 2 * x;
      case 32: return row + 4 * x + (comp == 3 ? 0 : 1 + comp);
      default: return row + 8 * x + 2 * comp;
    }
  }
  int get(std::size_t x, std::size_t y, int comp) const {
    const std::uint8_t* p = at(x, y, comp);
    if (!wide()) return *p;
    std::uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
  }
  void set(std::size_t x, std::size_t y, int comp, int v) const {
    std::uint8_t* p = at(x, y, comp);
    if (!wide()) {
      *p = static_cast<std::uint8_t>(v);
      return;
    }
    const auto s = static_cast<std::uint16_t>(v);
    std::memcpy(p, &s, 2);
  }
  void setRGB(std::size_t x, std::size_t y, int r, int g, int b) const {
    set(x, y, 0, r);
    if (components() == 3) {
      set(x, y, 1, g);
      set(x, y, 2, b);
    }
  }
  /// Every byte of the buffer (skipped components too) from a generator.
  void fillRandom(std::uint32_t seed) const {
    std::mt19937 gen(seed);
    for (std::size_t i = 0; i < rowBytes() * height(); ++i) data()[i] = static_cast<std::uint8_t>(gen());
  }
  std::vector<std::uint8_t> bytes() const { return {data(), data() + rowBytes() * height()}; }
  /// The alpha or skipped component of every pixel, in order (empty for grey).
  std::vector<int> fourthComponents() const {
    std::vector<int> out;
    if (bpp() < 32) return out;
    for (std::size_t y = 0; y < height(); ++y)
      for (std::size_t x = 0; x < width(); ++x) out.push_back(get(x, y, 3));
    return out;
  }
};

}  // namespace od::test
