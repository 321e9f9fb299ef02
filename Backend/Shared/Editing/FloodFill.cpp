#include "Backend/Shared/Editing/FloodFill.h"

#include <cstdlib>
#include <new>
#include <vector>

#include "Platform/CarbonCore/MacErrors.h"

namespace od {
namespace {

/// Room for this many pending runs is taken at the start of a fill; the stack grows
/// beyond it when a ragged area needs more, so no run is ever dropped (a fixed stack
/// that silently refused pushes left parts of large areas unfilled).
constexpr std::size_t kInitialSegments = 4096;

/// The answer of a visited pixel under the magic pen: no colour value is -1.
constexpr std::uint64_t kVisitedAnswer = ~std::uint64_t(0);

inline std::uint16_t load16(const std::uint8_t* p) { return std::uint16_t(p[0] | (p[1] << 8)); }
inline void store16(std::uint8_t* p, std::uint64_t v) {
  p[0] = std::uint8_t(v);
  p[1] = std::uint8_t(v >> 8);
}
inline std::int64_t absDiff(std::int64_t a, std::int64_t b) { return a < b ? b - a : a - b; }
/// The sum of the differences of three 8-bit components to those of a 24-bit reference.
inline std::int64_t rgbDistance(std::uint64_t r, std::uint64_t g, std::uint64_t b, std::uint64_t reference24) {
  return absDiff(std::int64_t(r), std::int64_t((reference24 >> 16) & 255)) +
         absDiff(std::int64_t(g), std::int64_t((reference24 >> 8) & 255)) +
         absDiff(std::int64_t(b), std::int64_t(reference24 & 255));
}

class VisitedMask {
 public:
  VisitedMask(std::uint8_t* bits, std::size_t rowBytes) : bits_(bits), rowBytes_(rowBytes) {}
  bool test(std::int64_t x, std::int64_t y) const {
    return (bits_[std::size_t(y) * rowBytes_ + std::size_t(x >> 3)] >> (7 - (x & 7))) & 1;
  }
  void set(std::int64_t x, std::int64_t y) {
    bits_[std::size_t(y) * rowBytes_ + std::size_t(x >> 3)] |= std::uint8_t(0x80 >> (x & 7));
  }

 private:
  std::uint8_t* bits_;
  std::size_t rowBytes_;
};

/// Colour-fill pixels of one depth: the answer of a pixel is the reference when it is
/// unvisited and within the tolerance, else its own packed colour (visited pixels answer
/// a value other than the reference).
template <int Bits>
struct ColorFillPixels {
  std::uint8_t* base;
  std::size_t rowBytes;
  VisitedMask visited;
  std::uint64_t reference, fill;
  std::int64_t limit;  // tolerance (grey) or three times it (colour)
  bool markOnly = false;  // the visited bits alone

  std::uint64_t answer(std::int64_t x, std::int64_t y) const {
    if (visited.test(x, y)) return reference == 0 ? 1 : 0;
    const std::uint8_t* row = base + std::size_t(y) * rowBytes;
    std::int64_t d;
    std::uint64_t own;
    if constexpr (Bits == 8) {
      own = row[x];
      d = absDiff(std::int64_t(own), std::int64_t(reference));
    } else if constexpr (Bits == 16) {
      own = load16(row + 2 * x);
      d = absDiff(std::int64_t(own >> 8), std::int64_t((reference >> 8) & 255));
    } else if constexpr (Bits == 32) {
      const std::uint8_t* p = row + 4 * x;
      own = (std::uint64_t(p[1]) << 16) | (std::uint64_t(p[2]) << 8) | p[3];
      d = rgbDistance(p[1], p[2], p[3], reference);
    } else {
      const std::uint8_t* p = row + 8 * x;
      const std::uint64_t r = load16(p), g = load16(p + 2), b = load16(p + 4);
      own = (r << 32) | (g << 16) | b;
      // Bits 40-47, 24-31 and 8-15 of the reference: the high bytes of its components.
      const std::uint64_t high = (((reference >> 40) & 255) << 16) | (((reference >> 24) & 255) << 8) | ((reference >> 8) & 255);
      d = rgbDistance(r >> 8, g >> 8, b >> 8, high);
    }
    return d <= limit ? reference : own;
  }
  void write(std::int64_t x, std::int64_t y) {
    if (markOnly) return visited.set(x, y);
    std::uint8_t* row = base + std::size_t(y) * rowBytes;
    if constexpr (Bits == 8) {
      row[x] = std::uint8_t(fill);
    } else if constexpr (Bits == 16) {
      store16(row + 2 * x, fill);
    } else if constexpr (Bits == 32) {
      std::uint8_t* p = row + 4 * x;
      p[1] = std::uint8_t(fill >> 16);
      p[2] = std::uint8_t(fill >> 8);
      p[3] = std::uint8_t(fill);
    } else {
      std::uint8_t* p = row + 8 * x;
      store16(p, fill >> 32);
      store16(p + 2, fill >> 16);
      store16(p + 4, fill);
    }
    visited.set(x, y);
  }
};

/// Magic-pen pixels: compared with a 24-bit reference; only the visited bits are written.
template <int Bits>
struct SelectionPixels {
  const std::uint8_t* base;
  std::size_t rowBytes;
  VisitedMask visited;
  std::uint64_t reference;
  std::int64_t limit;

  std::uint64_t answer(std::int64_t x, std::int64_t y) const {
    if (visited.test(x, y)) return kVisitedAnswer;
    const std::uint8_t* row = base + std::size_t(y) * rowBytes;
    std::int64_t d;
    std::uint64_t own;
    if constexpr (Bits == 8) {
      own = row[x];
      d = absDiff(std::int64_t(own), std::int64_t(reference));
    } else if constexpr (Bits == 16) {
      own = load16(row + 2 * x);
      d = absDiff(std::int64_t(own >> 8), std::int64_t(reference & 255));
    } else {
      std::uint64_t r, g, b;
      if constexpr (Bits == 32) {
        const std::uint8_t* p = row + 4 * x;
        r = p[1], g = p[2], b = p[3];
      } else {
        const std::uint8_t* p = row + 8 * x;
        r = p[1], g = p[3], b = p[5];  // the high bytes of the little-endian components
      }
      own = (r << 16) | (g << 8) | b;
      d = rgbDistance(r, g, b, reference);
    }
    return d <= limit ? reference : own;
  }
  void write(std::int64_t x, std::int64_t y) { visited.set(x, y); }
};

struct LabelPixels {
  std::uint8_t* base;
  std::size_t rowBytes;
  std::uint8_t value;
  std::int64_t *minX, *minY, *maxX, *maxY;

  std::uint64_t answer(std::int64_t x, std::int64_t y) const { return base[std::size_t(y) * rowBytes + std::size_t(x)]; }
  void write(std::int64_t x, std::int64_t y) {
    base[std::size_t(y) * rowBytes + std::size_t(x)] = value;
    if (x < *minX) *minX = x;
    if (x > *maxX) *maxX = x;
    if (y < *minY) *minY = y;
    if (y > *maxY) *maxY = y;
  }
};

/// The traversal shared by the three fills: every pixel of the 4-connected area that
/// answers `seedAnswer` is written once. False when room for the pending runs could not
/// be had: nothing written when that was at the start, else the fill stopped part way.
template <class Pixels>
bool traverse(Pixels& p, std::int64_t width, std::int64_t height, std::int64_t seedX, std::int64_t seedY,
              std::uint64_t seedAnswer) {
  std::vector<FillSegment> stack;
  try {
    stack.reserve(kInitialSegments);
  } catch (const std::bad_alloc&) {
    return false;
  }
  try {
    auto push = [&](std::int64_t y, std::int64_t xl, std::int64_t xr, std::int64_t dy) {
      if (y + dy >= 0 && y + dy < height) stack.push_back(FillSegment{y, xl, xr, dy});
    };
    auto matches = [&](std::int64_t x, std::int64_t y) { return p.answer(x, y) == seedAnswer; };
    push(seedY, seedX, seedX, 1);
    push(seedY + 1, seedX, seedX, -1);
    while (!stack.empty()) {
      const FillSegment s = stack.back();
      stack.pop_back();
      const std::int64_t y = s.y + s.dy, xl = s.xl, xr = s.xr, dy = s.dy;
      std::int64_t x = xl;
      for (; x >= 0 && matches(x, y); --x) p.write(x, y);
      bool skipRun = x >= xl;  // nothing written at xl
      std::int64_t l = x + 1;
      if (!skipRun) {
        if (l < xl) push(y, l, xl - 1, -dy);
        x = xl + 1;
      }
      for (;;) {
        if (!skipRun) {
          for (; x < width && matches(x, y); ++x) p.write(x, y);
          push(y, l, x - 1, dy);
          if (x > xr + 1) push(y, xr + 1, x - 1, -dy);
        }
        skipRun = false;
        for (++x; x <= xr && !matches(x, y); ++x) {
        }
        l = x;
        if (x > xr) break;
      }
    }
  } catch (const std::bad_alloc&) {
    // Out of memory for pending runs: the fill stops where it is.
    return false;
  }
  return true;
}

bool usableGeometry(const void* pixels, std::size_t bytesPerRow, std::int64_t width, std::int64_t height, int bits,
                    std::int64_t x, std::int64_t y) {
  return pixels && width > 0 && height > 0 && x >= 0 && y >= 0 && x < width && y < height &&
         bytesPerRow >= std::size_t(width) * std::size_t(bits / 8);
}

/// A seed already taken is no start: visited pixels answer alike, and a fill spreading
/// through them would never end.
bool usableMask(std::uint8_t* mask, std::size_t maskBytesPerRow, std::int64_t width, std::int64_t x,
                std::int64_t y) {
  return mask && maskBytesPerRow >= (std::size_t(width) + 7) / 8 && !VisitedMask(mask, maskBytesPerRow).test(x, y);
}

template <template <int> class Pixels, class... Args>
bool runAtDepth(int bits, std::int64_t width, std::int64_t height, std::int64_t x, std::int64_t y, bool force,
                std::uint64_t fill, Args... args) {
  auto run = [&](auto pixels) {
    const std::uint64_t seedAnswer = pixels.answer(x, y);
    if constexpr (requires { pixels.fill; }) {
      if (!force && fill == seedAnswer) return;
    }
    traverse(pixels, width, height, x, y, seedAnswer);
  };
  switch (bits) {
    case 8: run(Pixels<8>{args...}); return true;
    case 16: run(Pixels<16>{args...}); return true;
    case 32: run(Pixels<32>{args...}); return true;
    case 64: run(Pixels<64>{args...}); return true;
    default: return false;  // other depths are left alone
  }
}

}  // namespace

void floodFillWithColor(std::uint8_t* pixels, std::size_t bytesPerRow, std::int64_t width, std::int64_t height,
                        int bitsPerPixel, std::uint64_t referenceColor, std::uint64_t fillColor, int tolerance,
                        std::int64_t x, std::int64_t y, std::uint8_t* visitedMask, std::size_t maskBytesPerRow,
                        bool force, bool markOnly) {
  if (!usableGeometry(pixels, bytesPerRow, width, height, bitsPerPixel, x, y) ||
      !usableMask(visitedMask, maskBytesPerRow, width, x, y))
    return;
  const std::int64_t limit = bitsPerPixel >= 32 ? 3 * std::int64_t(tolerance) : tolerance;
  runAtDepth<ColorFillPixels>(bitsPerPixel, width, height, x, y, force, fillColor, pixels, bytesPerRow,
                              VisitedMask(visitedMask, maskBytesPerRow), referenceColor, fillColor, limit, markOnly);
}

void floodFillSelectionMask(const std::uint8_t* pixels, std::size_t bytesPerRow, std::int64_t width,
                            std::int64_t height, int bitsPerPixel, std::uint32_t referenceColor, int tolerance,
                            std::int64_t x, std::int64_t y, std::uint8_t* visitedMask, std::size_t maskBytesPerRow) {
  if (!usableGeometry(pixels, bytesPerRow, width, height, bitsPerPixel, x, y) ||
      !usableMask(visitedMask, maskBytesPerRow, width, x, y))
    return;
  const std::int64_t limit = bitsPerPixel >= 32 ? 3 * std::int64_t(tolerance) : tolerance;
  runAtDepth<SelectionPixels>(bitsPerPixel, width, height, x, y, true, 0, pixels, bytesPerRow,
                              VisitedMask(visitedMask, maskBytesPerRow), std::uint64_t(referenceColor), limit);
}

OSErr floodFillByteMask(std::uint8_t* map, std::size_t bytesPerRow, std::int64_t width, std::int64_t height,
                        std::uint8_t newValue, std::int64_t x, std::int64_t y, std::int64_t* minX, std::int64_t* minY,
                        std::int64_t* maxX, std::int64_t* maxY) {
  if (!usableGeometry(map, bytesPerRow, width, height, 8, x, y) || !minX || !minY || !maxX || !maxY) return noErr;
  LabelPixels pixels{map, bytesPerRow, newValue, minX, minY, maxX, maxY};
  const std::uint64_t seed = pixels.answer(x, y);
  if (seed == newValue) return noErr;
  return traverse(pixels, width, height, x, y, seed) ? noErr : memFullErr;
}

}  // namespace od
