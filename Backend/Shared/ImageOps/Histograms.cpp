#include "Backend/Shared/ImageOps/Histograms.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "Backend/Shared/ImageOps/ContextPixels.h"
#include "Backend/Shared/ImageRecord/MemoryAlerts.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Platform/CarbonCore/MacMemory.h"

namespace od {

namespace {

constexpr std::size_t kColourSetBytes = std::size_t(1) << 21;  // one bit per 24-bit colour

/// (30 R + 59 G + 11 B) / 100 with halves rounded up.
inline unsigned weightedLuminance(unsigned r, unsigned g, unsigned b) { return (30 * r + 59 * g + 11 * b + 50) / 100; }

}  // namespace

void computeHistogramsOfContext(std::int32_t* luminance, std::int32_t* red, std::int32_t* green,
                                std::int32_t* blue, CGContextRef context, std::int32_t left, std::int32_t top,
                                std::int32_t right, std::int32_t bottom) {
  const ContextPixels p(context);
  if (!p.valid()) return;
  std::array<std::int32_t, 256> unused{};  // callers that want only the colour counts
  if (!luminance) luminance = unused.data();
  std::size_t x0 = 0, y0 = 0, x1 = p.width, y1 = p.height;
  if (left || top || right || bottom) {
    // A rectangle reaching past the context is cut to it.
    const auto clampTo = [](std::int32_t v, std::size_t limit) {
      return v < 0 ? std::size_t(0) : std::min(std::size_t(v), limit);
    };
    x0 = clampTo(left, p.width), x1 = clampTo(right, p.width);
    y0 = clampTo(top, p.height), y1 = clampTo(bottom, p.height);
  }
  if (x0 >= x1 || y0 >= y1) return;
  switch (p.bitsPerPixel) {
    case 8:
      for (std::size_t y = y0; y < y1; ++y) {
        const std::uint8_t* row = p.base + y * p.rowBytes;
        for (std::size_t x = x0; x < x1; ++x) ++luminance[row[x]];
      }
      if (red && green && blue)
        for (std::int32_t* h : {red, green, blue}) std::copy(luminance, luminance + 256, h);
      break;
    case 16:
      for (std::size_t y = y0; y < y1; ++y) {
        const std::uint8_t* row = p.base + y * p.rowBytes;
        for (std::size_t x = x0; x < x1; ++x) {
          const unsigned b = loadSample16(row + 2 * x) >> 8;
          ++luminance[b];
          if (red) ++red[b];
          if (green) ++green[b];
          if (blue) ++blue[b];
        }
      }
      break;
    case 32:
      for (std::size_t y = y0; y < y1; ++y) {
        const std::uint8_t* px = p.base + y * p.rowBytes + 4 * x0;
        for (std::size_t x = x0; x < x1; ++x, px += 4) {
          const unsigned r = px[1], g = px[2], b = px[3];
          ++luminance[weightedLuminance(r, g, b)];
          if (red) ++red[r];
          if (green) ++green[g];
          if (blue) ++blue[b];
        }
      }
      break;
    case 64:
      for (std::size_t y = y0; y < y1; ++y) {
        const std::uint8_t* px = p.base + y * p.rowBytes + 8 * x0;
        for (std::size_t x = x0; x < x1; ++x, px += 8) {
          const unsigned r = loadSample16(px), g = loadSample16(px + 2), b = loadSample16(px + 4);
          ++luminance[std::min(weightedLuminance(r, g, b), 65535u) >> 8];
          if (red) ++red[r >> 8];
          if (green) ++green[g >> 8];
          if (blue) ++blue[b >> 8];
        }
      }
      break;
    default:
      break;
  }
}

SInt16 collectUsedColors(ODBContextManager* context, ODDocumentData* document, CGContextRef bitmapContext,
                         RGBColor* colours, SInt32* count, bool /*showProgress*/, bool accumulate, SInt32 alertKind) {
  if (!count) return 0;
  if (!accumulate) *count = 0;
  Handle set = nullptr;
  if (!allocateHandleWithAlert(context, &set, kColourSetBytes, 0, alertKind)) return -108;
  auto* flags = reinterpret_cast<std::uint8_t*>(*set);
  const ContextPixels p(bitmapContext);
  const bool havePixels = p.valid();
  const std::size_t depth = havePixels ? p.bitsPerPixel : 0;
  for (std::size_t y = 0; havePixels && y < p.height; ++y) {
    const std::uint8_t* row = p.base + y * p.rowBytes;
    switch (depth) {
      case 1:
      case 2:
      case 4:
        for (std::size_t x = 0; x < p.width; ++x) {
          const std::size_t bit = x * depth;
          flags[(row[bit / 8] >> (8 - depth - bit % 8)) & ((1u << depth) - 1)] = 1;
        }
        break;
      case 8:
        for (std::size_t x = 0; x < p.width; ++x) flags[row[x]] = 1;
        break;
      case 16:
        for (std::size_t x = 0; x < p.width; ++x) flags[loadSample16(row + 2 * x) & 0x7FFF] = 1;
        break;
      case 24:
      case 32:
        for (std::size_t x = 0; x < p.width; ++x) {
          const std::uint8_t* px = row + 4 * x;
          const std::uint32_t c = std::uint32_t(px[1]) << 16 | std::uint32_t(px[2]) << 8 | px[3];
          flags[c >> 3] |= std::uint8_t(0x80 >> (c & 7));
        }
        break;
      case 64:
        for (std::size_t x = 0; x < p.width; ++x) {
          const std::uint8_t* px = row + 8 * x;
          const std::uint32_t c = std::uint32_t(px[1]) << 16 | std::uint32_t(px[3]) << 8 | px[5];
          flags[c >> 3] |= std::uint8_t(0x80 >> (c & 7));
        }
        break;
      default:
        break;
    }
  }
  const auto store = [&](RGBColor c) {
    if (colours && *count >= 0 && *count <= 255) colours[*count] = c;
    ++*count;
  };
  if (depth != 0 && depth <= 8) {
    const RGBColor* palette = document ? document->bildPtr()->Palette : nullptr;
    for (std::size_t i = 0; i < 256; ++i)
      if (flags[i]) store(palette ? palette[i] : RGBColor{});
  } else if (depth == 16) {
    const auto widen = [](unsigned v5) { return UInt16(((v5 << 3) | (v5 >> 2)) * 257); };
    for (unsigned i = 0; i < 32768; ++i)
      if (flags[i]) store(RGBColor{widen(i >> 10 & 31), widen(i >> 5 & 31), widen(i & 31)});
  } else if (depth == 24 || depth == 32 || depth == 64) {
    for (std::size_t byte = 0; byte < kColourSetBytes; ++byte) {
      if (!flags[byte]) continue;
      for (unsigned bit = 0; bit < 8; ++bit) {
        if (!(flags[byte] & (0x80 >> bit))) continue;
        const std::uint32_t c = std::uint32_t(byte * 8 + bit);
        store(RGBColor{UInt16((c >> 16) * 257), UInt16((c >> 8 & 255) * 257), UInt16((c & 255) * 257)});
      }
    }
  }
  DisposeHandle(set);
  return 0;
}

}  // namespace od
