/*
 * Reads a bitmap context to count its pixel values into 256 bins or to list the distinct colours
 * it uses. For histograms the rectangle is cut to the context, its rows are split into bands
 * counted in parallel, and the sums are added to the caller's counters. For colours a single pass
 * marks what occurs in a temporary set, and a second pass walks that set in ascending order and
 * stores what it finds. The two share only the pixel access, and the context is not written to.
 */
#include "Backend/Shared/ImageOps/Histograms.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "Backend/Shared/ImageOps/ContextPixels.h"
#include "Backend/Shared/ImageRecord/MemoryAlerts.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Utils/RowBands.h"
#include "Platform/CarbonCore/MacMemory.h"

namespace od {

namespace {

// 2^24 colours at 8 per byte make 2,097,152 bytes. Depths up to 16 bits use the same block with a
// whole byte per value, at most 32,768 of them.
constexpr std::size_t kColourSetBytes = std::size_t(1) << 21;  // one bit per 24-bit colour

/// (30 R + 59 G + 11 B) / 100 with halves rounded up.
inline unsigned weightedLuminance(unsigned r, unsigned g, unsigned b) { return (30 * r + 59 * g + 11 * b + 50) / 100; }

}  // namespace

namespace {

/// One band's counts: luminance (or grey), red, green, blue.
using BandCounts = std::array<std::array<std::uint32_t, 256>, 4>;

// Counts columns x0 to x1 and rows y0 to y1, ends exclusive. It writes only to c, which is what
// lets several bands run at once over the same pixels.
void countRows(const ContextPixels& p, std::size_t x0, std::size_t x1, std::size_t y0, std::size_t y1,
               BandCounts& c) {
  auto& l = c[0];
  auto& r = c[1];
  auto& g = c[2];
  auto& b = c[3];
  switch (p.bitsPerPixel) {
    case 8:
      for (std::size_t y = y0; y < y1; ++y) {
        const std::uint8_t* row = p.base + y * p.rowBytes;
        for (std::size_t x = x0; x < x1; ++x) ++l[row[x]];
      }
      break;
    case 16:
      for (std::size_t y = y0; y < y1; ++y) {
        const std::uint8_t* row = p.base + y * p.rowBytes;
        for (std::size_t x = x0; x < x1; ++x) ++l[loadSample16(row + 2 * x) >> 8];
      }
      break;
    case 32:
      for (std::size_t y = y0; y < y1; ++y) {
        const std::uint8_t* px = p.base + y * p.rowBytes + 4 * x0;
        for (std::size_t x = x0; x < x1; ++x, px += 4) {
          const unsigned rv = px[1], gv = px[2], bv = px[3];
          // The weights add up to 100, so white gives (25,500 + 50) / 100 = 255 and the index
          // stays inside the bins.
          ++l[weightedLuminance(rv, gv, bv)];
          ++r[rv];
          ++g[gv];
          ++b[bv];
        }
      }
      break;
    case 64:
      for (std::size_t y = y0; y < y1; ++y) {
        const std::uint8_t* px = p.base + y * p.rowBytes + 8 * x0;
        for (std::size_t x = x0; x < x1; ++x, px += 8) {
          const unsigned rv = loadSample16(px), gv = loadSample16(px + 2), bv = loadSample16(px + 4);
          // The luminance is formed from the full 16-bit components and only then cut to its high
          // byte. White gives 6,553,550 / 100 = 65,535, which lands in bin 255.
          ++l[std::min(weightedLuminance(rv, gv, bv), 65535u) >> 8];
          ++r[rv >> 8];
          ++g[gv >> 8];
          ++b[bv >> 8];
        }
      }
      break;
    default:
      break;
  }
}

}  // namespace

void computeHistogramsOfContext(std::int32_t* luminance, std::int32_t* red, std::int32_t* green,
                                std::int32_t* blue, CGContextRef context, std::int32_t left, std::int32_t top,
                                std::int32_t right, std::int32_t bottom) {
  const ContextPixels p(context);
  if (!p.valid()) return;
  std::size_t x0 = 0, y0 = 0, x1 = p.width, y1 = p.height;
  if (left || top || right || bottom) {
    // A rectangle reaching past the context is cut to it.
    const auto clampTo = [](std::int32_t v, std::size_t limit) {
      // The sign is tested before the cast, since a negative value turned unsigned would be huge
      // and clamp to the far edge. In a context 200 wide, left -5 becomes 0 and right 500 becomes
      // 200.
      return v < 0 ? std::size_t(0) : std::min(std::size_t(v), limit);
    };
    x0 = clampTo(left, p.width), x1 = clampTo(right, p.width);
    y0 = clampTo(top, p.height), y1 = clampTo(bottom, p.height);
  }
  // An empty or reversed rectangle leaves the counters as they were, and the unsigned differences
  // below cannot wrap.
  if (x0 >= x1 || y0 >= y1) return;
  const std::size_t bpp = p.bitsPerPixel;
  if (bpp != 8 && bpp != 16 && bpp != 32 && bpp != 64) return;
  // Bands of rows on the pool, each into counts of its own, added up in band order.
  const auto plan = rowBandPlan(y1 - y0, (x1 - x0) * (bpp / 8));
  // Each task fills only its own element, so the counting needs no lock.
  std::vector<BandCounts> bands(plan.size());
  forPoolTasks(plan.size(), [&](std::size_t i) {
    bands[i] = {};
    // The plan counts rows from 0 within the rectangle, hence the shift by y0.
    countRows(p, x0, x1, y0 + plan[i].first, y0 + plan[i].second, bands[i]);
  });
  BandCounts total{};
  for (const BandCounts& band : bands)
    for (std::size_t c = 0; c < 4; ++c)
      for (std::size_t v = 0; v < 256; ++v) total[c][v] += band[c][v];
  auto add = [](std::int32_t* into, const std::array<std::uint32_t, 256>& counts) {
    if (into)
      for (std::size_t v = 0; v < 256; ++v) into[v] += std::int32_t(counts[v]);
  };
  add(luminance, total[0]);
  // Here the colour histograms are replaced, not added to. They take over luminance with whatever
  // it held before the call, or are cleared first when luminance is null. If only one or two of
  // them are given, they stay untouched.
  if (bpp == 8) {
    // Grey: the colour histograms are the luminance one, when all three are asked for.
    if (luminance && red && green && blue)
      for (std::int32_t* h : {red, green, blue}) std::copy(luminance, luminance + 256, h);
    else if (!luminance && red && green && blue)
      for (std::int32_t* h : {red, green, blue}) {
        std::fill(h, h + 256, 0);
        add(h, total[0]);
      }
  } else if (bpp == 16) {
    for (std::int32_t* h : {red, green, blue}) add(h, total[0]);
  } else {
    add(red, total[1]);
    add(green, total[2]);
    add(blue, total[3]);
  }
}

SInt16 collectUsedColors(ODBContextManager* context, ODDocumentData* document, CGContextRef bitmapContext,
                         RGBColor* colours, SInt32* count, bool /*showProgress*/, bool accumulate, SInt32 alertKind) {
  // Without a counter there is nothing to report, and the call still returns success.
  if (!count) return 0;
  if (!accumulate) *count = 0;
  Handle set = nullptr;
  // The marks are only ever set, so the scan relies on the block starting as zeros. On failure
  // *count has already been reset unless accumulating.
  if (!allocateHandleWithAlert(context, &set, kColourSetBytes, 0, alertKind)) return -108;
  auto* flags = reinterpret_cast<std::uint8_t*>(*set);
  const ContextPixels p(bitmapContext);
  const bool havePixels = p.valid();
  // Depth 0 stands for a context without usable pixels: both passes are skipped, the set is
  // released and the result is 0.
  const std::size_t depth = havePixels ? p.bitsPerPixel : 0;
  for (std::size_t y = 0; havePixels && y < p.height; ++y) {
    const std::uint8_t* row = p.base + y * p.rowBytes;
    switch (depth) {
      case 1:
      case 2:
      case 4:
        for (std::size_t x = 0; x < p.width; ++x) {
          const std::size_t bit = x * depth;
          // With 2 bits, pixel 5 starts at bit 10: byte 1, shifted right by 8 - 2 - 2 = 4, then
          // masked to 0..3.
          flags[(row[bit / 8] >> (8 - depth - bit % 8)) & ((1u << depth) - 1)] = 1;
        }
        break;
      case 8:
        for (std::size_t x = 0; x < p.width; ++x) flags[row[x]] = 1;
        break;
      case 16:
        // Dropping the top bit keeps the index below 32,768 and makes pixels that differ only
        // there one colour.
        for (std::size_t x = 0; x < p.width; ++x) flags[loadSample16(row + 2 * x) & 0x7FFF] = 1;
        break;
      case 24:
      case 32:
        for (std::size_t x = 0; x < p.width; ++x) {
          const std::uint8_t* px = row + 4 * x;
          const std::uint32_t c = std::uint32_t(px[1]) << 16 | std::uint32_t(px[2]) << 8 | px[3];
          // The lowest colour of a byte sits in its high bit: colour 10 goes to byte 1, mask 0x80
          // >> 2 = 0x20. The second pass reads the bits in the same order.
          flags[c >> 3] |= std::uint8_t(0x80 >> (c & 7));
        }
        break;
      case 64:
        for (std::size_t x = 0; x < p.width; ++x) {
          const std::uint8_t* px = row + 8 * x;
          // The odd bytes are the high halves of the little-endian components, so colours that
          // differ only in their low halves count as one.
          const std::uint32_t c = std::uint32_t(px[1]) << 16 | std::uint32_t(px[3]) << 8 | px[5];
          flags[c >> 3] |= std::uint8_t(0x80 >> (c & 7));
        }
        break;
      default:
        break;
    }
  }
  const auto store = [&](RGBColor c) {
    // The bounds protect the caller's 256 entries while the count runs on, so a result above 256
    // tells that some colours were not stored. A null colours array gives the count alone.
    if (colours && *count >= 0 && *count <= 255) colours[*count] = c;
    ++*count;
  };
  if (depth != 0 && depth <= 8) {
    const RGBColor* palette = document ? document->bildPtr()->Palette : nullptr;
    // Indices are counted, not colours: two used palette entries of equal colour are listed twice.
    // Without a document the entries are stored as zeros but still counted.
    for (std::size_t i = 0; i < 256; ++i)
      if (flags[i]) store(palette ? palette[i] : RGBColor{});
  } else if (depth == 16) {
    // Repeats the top bits below so that the range is filled: 31 becomes 255 and then 65,535,
    // while 16 becomes 132 and then 33,924.
    const auto widen = [](unsigned v5) { return UInt16(((v5 << 3) | (v5 >> 2)) * 257); };
    for (unsigned i = 0; i < 32768; ++i)
      if (flags[i]) store(RGBColor{widen(i >> 10 & 31), widen(i >> 5 & 31), widen(i & 31)});
  } else if (depth == 24 || depth == 32 || depth == 64) {
    for (std::size_t byte = 0; byte < kColourSetBytes; ++byte) {
      // A zero byte rules out eight colours at once, which keeps the walk over the 2 MiB short for
      // pictures with few colours.
      if (!flags[byte]) continue;
      for (unsigned bit = 0; bit < 8; ++bit) {
        if (!(flags[byte] & (0x80 >> bit))) continue;
        const std::uint32_t c = std::uint32_t(byte * 8 + bit);
        // Multiplying by 257 repeats the byte in both halves, so 0x80 becomes 0x8080 and 255
        // becomes 65,535.
        store(RGBColor{UInt16((c >> 16) * 257), UInt16((c >> 8 & 255) * 257), UInt16((c & 255) * 257)});
      }
    }
  }
  DisposeHandle(set);
  return 0;
}

}  // namespace od
